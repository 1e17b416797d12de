#!/usr/bin/env python3
"""Fifty thousand lists in lists pasted as HTML into a rich document, which held every window of
the program for minutes, while another document holds words typed and not saved: the paste
comes in with its text, no D-Bus call waiting more than a second for the window thread; pasted
again and the session ended (SIGTERM) meanwhile, the program ends and the next start restores
the other document with its words."""

import re
import signal
import time

from busprobe import BusProbe
from documents import alert, answer, deep_list_html, document_window, edited, new_rich_document
from harness import check, check_equal, journey, log, wait_until

OFFER = 'ended while documents had unsaved changes'


@journey
def main(desktop):
    original = 'words on disk\n'
    witness_path = desktop.write_file('witness.txt', original)
    app, window, view = new_rich_document(desktop)
    desktop.start_program('vermilox7', witness_path)
    witness, witness_view = document_window(desktop, app, 'witness.txt', original)
    witness.activate()
    desktop.key('ctrl+Home')
    desktop.type('witness typed ')
    typed = 'witness typed ' + original
    wait_until(lambda: witness_view.text() == typed, 10, 'the words typed in the witness')

    desktop.set_clipboard(deep_list_html(), target='text/html')
    bus = BusProbe(desktop, app.pid)
    try:
        window.activate()
        view.click()
        pasted = time.monotonic()
        desktop.key('ctrl+v')

        def read():
            text = view.text()
            return all(words in text for words in ('Before', 'deep text', 'After'))
        wait_until(read, 20, 'the pasted HTML in the document')
        log(f'the HTML pasted in {time.monotonic() - pasted:.1f} s')
        settled = time.monotonic()
        wait_until(lambda: time.monotonic() > settled + 1 and bus.answered() > 2, 10,
                   'a second of the pasted text shown')
        bus.check_answers(pasted)
    finally:
        bus.stop()

    window.activate()
    desktop.key('ctrl+v')
    app.process.send_signal(signal.SIGTERM)
    app.process.wait(30)
    check_equal(app.process.returncode, 0, 'the exit status after SIGTERM')
    check_equal(desktop.read_file(witness_path), original, 'witness.txt on disk after SIGTERM')

    app = desktop.start_program('vermilox7')
    shown = alert(desktop, app, OFFER)
    names = ' '.join(label.name for label in shown.find_all(role='label'))
    check('witness.txt' in names, f'the offer does not name witness.txt: {names!r}')
    answer(desktop, app, OFFER, 'Restore')
    restored, _ = document_window(desktop, app, re.compile(r'witness\.txt\*'), typed)
    check(edited(restored), 'the restored witness does not show its unsaved changes')
    app.process.kill()
    app.process.wait(10)
