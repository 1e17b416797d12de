#!/usr/bin/env python3
"""A session that sends SIGTERM twice, 100 ms apart (as a person pressing Ctrl+C twice in the
terminal does), while a long document has unsaved text: the second signal waits for the copy
of the unsaved text, which is whole on disk, the program ends normally, and the next start
restores the text, while the file on disk is as it was."""

import glob
import os
import plistlib
import re
import signal
import time

from documents import alert, answer, edited
from harness import check, check_equal, journey, log, wait_until

TYPED = 'unsaved words '
# Long enough that keeping the unsaved text takes longer than the gap between the signals.
SIZE = 24 * 1024 * 1024
LINE = 'A line of the long document that nobody has saved yet, with words enough.\n'
OFFER = 'ended while documents had unsaved changes'


def copies(desktop):
    return glob.glob(os.path.join(desktop.env['XDG_DATA_HOME'], '**', '*.vxautosave'),
                     recursive=True)


def start_of(view, length):
    text = view.acc.get_text_iface()
    return lambda: text.get_text(0, length)


@journey
def main(desktop):
    original = (LINE * (SIZE // len(LINE) + 1))[:SIZE]
    path = desktop.write_file('long.txt', original)
    app = desktop.start_program('vermilox7', path)
    window = app.window('long.txt', timeout=40)
    view = desktop.find(window, role='text')
    start = start_of(view, len(TYPED) + len(LINE))
    wait_until(lambda: start().startswith(LINE), 30, 'the start of the text')
    window.activate()
    view.click(at=(0.3, 8))
    desktop.key('ctrl+Home')
    desktop.type(TYPED)
    wait_until(lambda: start() == TYPED + LINE, 10, 'the typed words')
    check(not copies(desktop), 'a copy was written before the signals; the journey expects none')

    sent = time.monotonic()
    app.process.send_signal(signal.SIGTERM)
    time.sleep(0.1)  # the gap between the two signals, not a wait for anything
    app.process.send_signal(signal.SIGTERM)
    app.process.wait(60)
    log(f'ended {time.monotonic() - sent:.2f} s after the first signal')
    check_equal(app.process.returncode, 0, 'the exit status after two SIGTERMs')

    kept = copies(desktop)
    check_equal(len(kept), 1, 'the autosaved copies')
    with open(kept[0], 'rb') as f:
        record = plistlib.load(f)
    check(record.get('text') == TYPED + original,
          f'the copy does not hold the unsaved text whole: {len(record.get("text", ""))} '
          f'characters, starting {record.get("text", "")[:40]!r}')
    with open(path, encoding='utf-8') as f:
        check(f.read() == original, 'the file on disk changed')

    app = desktop.start_program('vermilox7')
    answer(desktop, app, OFFER, 'Restore')
    window = app.window(re.compile(r'long\.txt\*'), timeout=40)
    view = desktop.find(window, role='text')
    start = start_of(view, len(TYPED) + len(LINE))
    wait_until(lambda: start() == TYPED + LINE, 30, 'the restored text')
    check(edited(window), 'the restored document does not show its unsaved changes')
    app.process.kill()
    app.process.wait(10)
