#!/usr/bin/env python3
"""Fifty thousand lists in lists on the clipboard as HTML (1.3 MB), which a fresh program's
clipboard workspace reads at start and which kept every window of the program from showing for
minutes: the workspace shows within 10 s with the text before, inside and after the lists, and
meanwhile no D-Bus call waits more than a second for the program's window thread."""

import time

from busprobe import BusProbe
from documents import deep_list_html
from harness import check, journey, log, wait_until

SHOWN_WITHIN = 10


@journey
def main(desktop):
    desktop.set_clipboard(deep_list_html(), target='text/html')
    handed = time.monotonic()
    app = desktop.start_program('vermilox7')
    bus = BusProbe(desktop, app.pid)
    try:
        def opened():
            check(app.running(), 'the program ended while it started')
            return desktop.windows(app.pid, '^Clipboard Workspace$')
        window = wait_until(opened, SHOWN_WITHIN, 'the clipboard workspace')[0]
        log(f'the workspace shown {time.monotonic() - handed:.1f} s after the start')
        view = desktop.find(window, role='text')

        def read():
            text = view.text()
            return all(words in text for words in ('Before', 'deep text', 'After'))
        wait_until(read, SHOWN_WITHIN, 'the clipboard\'s text in the workspace')
        settled = time.monotonic()
        wait_until(lambda: time.monotonic() > settled + 1 and bus.answered() > 2, 10,
                   'a second of the workspace shown')
        bus.check_answers(handed)
    finally:
        bus.stop()
    check(app.running(), 'the program ended')
    desktop.key('ctrl+q')
    app.wait_exit(30)
