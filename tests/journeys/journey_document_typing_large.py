#!/usr/bin/env python3
"""Twenty characters typed into a 10 MB plain document, at its start, where every paragraph of
the text lies below the typing: the program spends at most 16 ms of processor time on each key
(user and system time of all its threads, read from /proc), and the saved file holds the typed
text in front of the original."""

import os
import time

from harness import check, check_equal, journey, log, wait_until

TYPED = 'quick brown foxes ok'  # twenty characters
BUDGET_MS_PER_KEY = 16.0
SIZE = 10 * 1024 * 1024

PARAGRAPH = ('Permission is hereby granted, free of charge, to any person obtaining a copy of '
             'this software and associated documentation files, to deal in the software '
             'without restriction, including without limitation the rights to use, copy, '
             'modify, merge, publish, distribute and sell copies of the software.\n'
             'The above notice shall be included in all copies.\n\n')


def cpu_ms(pid):
    """The processor time the process has used so far, in milliseconds."""
    with open(f'/proc/{pid}/stat') as f:
        fields = f.read().rsplit(')', 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])  # utime and stime, after the state field
    return ticks * 1000.0 / os.sysconf('SC_CLK_TCK')


def settled_cpu_ms(pid, quiet=0.4, timeout=20.0):
    """The processor time once the process has used none for `quiet` seconds."""
    end = time.monotonic() + timeout
    last = cpu_ms(pid)
    since = time.monotonic()
    while time.monotonic() < end:
        time.sleep(0.05)
        now = cpu_ms(pid)
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return now
    return last


@journey
def main(desktop):
    text = (PARAGRAPH * (SIZE // len(PARAGRAPH) + 1))[:SIZE]
    path = desktop.write_file('large.txt', text)
    app = desktop.start_program('vermilox7', path)
    window = app.window('large.txt', timeout=40)
    view = desktop.find(window, role='text')
    window.activate()
    # The cursor goes to the very start, by a click at the top of the text and Ctrl+Home.
    view.click(at=(0.3, 8))
    desktop.key('ctrl+Home')
    before = settled_cpu_ms(app.pid)

    desktop.type(TYPED)
    typed = view.acc.get_text_iface()
    wait_until(lambda: typed.get_text(0, len(TYPED)) == TYPED, 10, 'the typed characters')
    after = settled_cpu_ms(app.pid)
    per_key = (after - before) / len(TYPED)
    log(f'{per_key:.1f} ms of processor time per key ({after - before:.0f} ms for '
        f'{len(TYPED)} keys)')
    check(per_key <= BUDGET_MS_PER_KEY,
          f'typing cost {per_key:.1f} ms of processor time per key, more than '
          f'{BUDGET_MS_PER_KEY:.0f} ms')

    desktop.key('ctrl+s')
    wait_until(lambda: os.path.getsize(path) == SIZE + len(TYPED), 20, 'the file to be saved')
    with open(path, encoding='utf-8') as f:
        saved = f.read()
    check_equal(saved[:len(TYPED) + 40], (TYPED + text)[:len(TYPED) + 40], 'the saved start')
    check(saved == TYPED + text, 'the rest of the saved file differs from the original')
    window.activate()
    desktop.key('ctrl+q')
    app.wait_exit(30)
