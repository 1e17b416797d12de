#!/usr/bin/env python3
"""Damaged Word 97 files handed to the running program as a file manager does: one whose bin
table claims gigabytes (which once ran the Word helper past 3 GB, and, once the worker gave up,
was read again on the window's thread, freezing every window a minute), and one whose piece
table sends the Word reader through a bad pointer. Each is refused with an alert that says the
file is damaged, and meanwhile the program's GUI thread answers a D-Bus call and an AT-SPI
question about the caret of the witness document within a second."""

import re
import time

from busprobe import BusProbe
from documents import alert
from harness import check, journey, log, wait_until
from probe import check_answered, longest_busy_stall, longest_stall, start_probe

DAMAGED = ('damaged-bin-table-length.doc', 'damaged-piece-table-length.doc')
REFUSED_WITHIN = 40
# The longest the GUI thread may keep a probe waiting of its own work, and in all on a
# loaded machine.
LONGEST_WAIT = 1.0
LONGEST_ANY_WAIT = 5.0


@journey
def main(desktop):
    witness = desktop.write_file('witness.txt', 'the witness document\n')
    files = [desktop.copy_fixture('documents/' + name) for name in DAMAGED]

    app = desktop.start_program('vermilox7', witness)
    app.window('witness.txt')
    bus = BusProbe(desktop, app.pid)
    probe, samples = start_probe(desktop, app.pid)
    try:
        wait_until(lambda: bus.answered() > 2 and len(samples) > 2, 20,
                   'the program to answer its probes')
        started = time.monotonic()
        for path, name in zip(files, DAMAGED):
            handed = time.monotonic()
            desktop.start_program('vermilox7', path)
            shown = alert(desktop, app, re.escape(name) + '.*damaged', REFUSED_WITHIN)
            log(f'{name} refused {time.monotonic() - handed:.1f} s after it was handed over')
            check(app.running(), f'the program ended while it opened {name}')
            desktop.find(shown, 'OK', 'push button').click()
            wait_until(lambda: not shown.showing(), 10, f'the alert about {name} to close')
            check(not desktop.windows(app.pid, '^' + re.escape(name) + '$'),
                  f'a window shows {name}')
        ended = time.monotonic()
        bus.check_answers(started)
        log(f'the longest wait of the caret question '
            f'{longest_stall(samples, started, ended) * 1000:.0f} ms, of the program\'s own work '
            f'{longest_busy_stall(samples, started, ended) * 1000:.0f} ms')
        check_answered(samples, started, ended, LONGEST_WAIT, LONGEST_ANY_WAIT)
    finally:
        bus.stop()
        probe.kill()
    check(app.running(), 'the program ended')
    desktop.key('ctrl+q')
    app.wait_exit(30)
