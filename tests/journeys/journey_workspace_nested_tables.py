#!/usr/bin/env python3
"""Tables nested in tables on the clipboard: RTF thirty levels deep (82 bytes), which a fresh
program's clipboard workspace takes at start and which kept its window from ever showing, and
HTML two hundred levels deep pasted into the workspace, which held the window for good. Each
shows its text within 30 s, the deep tables flattened; meanwhile the program's GUI thread
answers a D-Bus call within a second, and while it pastes an AT-SPI question about its caret
within 100 ms of its own work."""

import time

from busprobe import BusProbe
from harness import check, journey, log, wait_until
from probe import longest_busy_stall, start_probe

NESTED_RTF = r'{\rtf1\ansi\trowd\cellx1000\intbl\itap2 \intbl\itap30 x\nestcell\nestrow\cell\row}'
HTML_LEVELS = 200
SHOWN_WITHIN = 30
LONGEST_WAIT = 0.100


def nested_html():
    return ('<html><body>' + '<table><tr><td>' * HTML_LEVELS + 'deepest'
            + '</td></tr></table>' * HTML_LEVELS + '<p>after</p></body></html>')


@journey
def main(desktop):
    desktop.set_clipboard(NESTED_RTF, target='text/rtf')
    handed = time.monotonic()
    app = desktop.start_program('vermilox7')
    bus = BusProbe(desktop, app.pid)
    probe = None
    try:
        def opened():
            check(app.running(), 'the program ended while it started')
            return desktop.windows(app.pid, '^Clipboard Workspace$')
        window = wait_until(opened, SHOWN_WITHIN, 'the clipboard workspace')[0]
        view = desktop.find(window, role='text')
        wait_until(lambda: 'x' in view.text(), SHOWN_WITHIN - (time.monotonic() - handed),
                   'the clipboard\'s text in the workspace')
        log(f'the workspace shown {time.monotonic() - handed:.1f} s after the start')

        probe, samples = start_probe(desktop, app.pid)
        desktop.set_clipboard(nested_html(), target='text/html')
        window.activate()
        view.click()
        pasted = time.monotonic()
        desktop.key('ctrl+a', 'ctrl+v')
        wait_until(lambda: 'deepest' in view.text() and 'after' in view.text(), SHOWN_WITHIN,
                   'the pasted HTML in the workspace')
        log(f'the HTML pasted in {time.monotonic() - pasted:.1f} s')
        settled = time.monotonic()
        wait_until(lambda: time.monotonic() > settled + 1, 5, 'a second of the pasted text shown')
        stall = longest_busy_stall(samples, pasted, time.monotonic())
        bus.check_answers(handed)
    finally:
        bus.stop()
        if probe:
            probe.kill()
    log(f'the longest wait of the caret question while pasting {stall * 1000:.0f} ms')
    check(app.running(), 'the program ended')
    check(stall <= LONGEST_WAIT,
          f'the paste left the caret question waiting {stall * 1000:.0f} ms (at most '
          f'{LONGEST_WAIT * 1000:.0f} ms)')
    desktop.key('ctrl+q')
    app.wait_exit(30)
