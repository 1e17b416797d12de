#!/usr/bin/env python3
"""Files of tables nested in tables, handed to the running program as a file manager does: a
.docx of a hundred thousand levels (14 KB, which took the program down with every window) and
an RTF file of 82 bytes thirty levels deep (whose window never showed) each open within 30 s
with their text, the deep tables flattened. Meanwhile the program's GUI thread answers a D-Bus
call within a second and an AT-SPI question about its caret within 100 ms, of its own work."""

import os
import re
import time
import zipfile

from busprobe import BusProbe
from harness import check, journey, log, wait_until
from probe import longest_busy_stall, start_probe

LEVELS = 100_000
NESTED_RTF = rb'{\rtf1\ansi\trowd\cellx1000\intbl\itap2 \intbl\itap30 x\nestcell\nestrow\cell\row}'
OPEN_WITHIN = 30
LONGEST_WAIT = 0.100


def nested_docx(desktop, source, name):
    """The .docx `source` with its body wrapped in LEVELS tables of one cell each."""
    with zipfile.ZipFile(source) as archive:
        parts = {part: archive.read(part) for part in archive.namelist()}
    document = parts['word/document.xml'].decode()
    body = re.search(r'<w:body>(.*)</w:body>', document, re.S)
    parts['word/document.xml'] = (document[:body.start(1)] + '<w:tbl><w:tr><w:tc>' * LEVELS
                                  + body.group(1) + '</w:tc></w:tr></w:tbl>' * LEVELS
                                  + document[body.end(1):]).encode()
    path = os.path.join(desktop.files, name)
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as archive:
        for part, data in parts.items():
            archive.writestr(part, data)
    return path


@journey
def main(desktop):
    small = desktop.write_file('small.txt', 'a small text to probe\n')
    docx = nested_docx(desktop, desktop.copy_fixture('documents/styled.docx'), 'nested.docx')
    rtf = os.path.join(desktop.files, 'nested.rtf')
    with open(rtf, 'wb') as f:
        f.write(NESTED_RTF)

    app = desktop.start_program('vermilox7', small)
    app.window('small.txt')
    bus = BusProbe(desktop, app.pid)
    probe, samples = start_probe(desktop, app.pid)
    try:
        wait_until(lambda: bus.answered() > 2 and len(samples) > 2, 20,
                   'the program to answer its probes')
        started = time.monotonic()
        for path, expected in ((docx, 'Plain start, bold, italic, underlined, red and big Arial.'),
                               (rtf, 'x')):
            name = os.path.basename(path)
            handed = time.monotonic()
            desktop.start_program('vermilox7', path)

            def opened():
                check(app.running(), f'the program ended while it opened {name}')
                return desktop.windows(app.pid, '^' + re.escape(name) + '$')
            window = wait_until(opened, OPEN_WITHIN, f'the window of {name}')[0]
            view = desktop.find(window, role='text')
            wait_until(lambda: expected in view.text(), OPEN_WITHIN - (time.monotonic() - handed),
                       f'the text of {name} in its window')
            log(f'{name} shown {time.monotonic() - handed:.1f} s after it was handed over')
            check(app.running(), f'the program ended while it opened {name}')
        # The windows lay their text out after they show it.
        settled = time.monotonic()
        wait_until(lambda: time.monotonic() > settled + 2 and bus.answered() > 0, 10,
                   'two seconds of the windows shown')
        bus.check_answers(started)
        stall = longest_busy_stall(samples, started, time.monotonic())
    finally:
        bus.stop()
        probe.kill()
    log(f'the longest wait of the caret question {stall * 1000:.0f} ms')
    check(app.running(), 'the program ended')
    check(stall <= LONGEST_WAIT,
          f'the windows left the caret question waiting {stall * 1000:.0f} ms (at most '
          f'{LONGEST_WAIT * 1000:.0f} ms)')
    desktop.key('ctrl+q')
    app.wait_exit(30)
