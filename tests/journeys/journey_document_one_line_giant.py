#!/usr/bin/env python3
"""A file of one 50 MB line, handed to the running program: the program asks how to break the
line for showing; Cancel there opens nothing, and the next opening asks again; Break Anywhere
shows it. Text typed at the end of the line is saved at the end of the file, which otherwise
holds the bytes it held. Meanwhile a probe asks a text view of the program for its caret every
50 ms, and no question waits more than 100 ms for its answer while the window works (a wait
spent only waiting for a processor on a loaded machine counts up to 2 s)."""

import os
import time

from documents import alert, answer
from harness import check, check_equal, journey, log, wait_until
from probe import check_answered, longest_busy_stall, start_probe

# Five thousand times the longest line shown whole (read twice: some 9 s on a quiet machine,
# 14 s with every core busy).
SIZE = 50_000_000
TYPED = 'END'
LONGEST_WAIT = 0.100
LONGEST_ANY_WAIT = 2.0
QUESTION = 'has a line of'


@journey
def main(desktop):
    small = desktop.write_file('small.txt', 'a small text to probe\n')
    path = os.path.join(desktop.files, 'one.txt')
    with open(path, 'w') as f:
        f.write('x' * SIZE)

    app = desktop.start_program('vermilox7', small)
    app.window('small.txt')
    probe, samples = start_probe(desktop, app.pid)
    try:
        wait_until(lambda: len(samples) > 3, 20, 'the probe to answer')
        started = time.monotonic()

        # A second launch hands the file to the running program, as a file manager does.
        desktop.start_program('vermilox7', path)
        answer(desktop, app, QUESTION, 'Cancel')
        # Had the cancelled opening gone on, this one would join it and not ask.
        desktop.start_program('vermilox7', path)
        check(alert(desktop, app, QUESTION, timeout=30), 'the question asked again')
        answer(desktop, app, QUESTION, 'Break Anywhere')
        window = app.window('one.txt', timeout=40)
        view = desktop.find(window, role='text')
        text = view.acc.get_text_iface()
        opened = time.monotonic()
        log(f'the window after {opened - started:.1f} s')

        window.activate()
        view.click(at=(0.3, 8))
        desktop.key('ctrl+End')
        desktop.type(TYPED)

        def tail():
            count = text.get_character_count()
            return text.get_text(count - len(TYPED) - 1, count)
        wait_until(lambda: tail() == 'x' + TYPED, 20, 'the typed text at the end of the line')
        desktop.key('ctrl+s')
        wait_until(lambda: os.path.getsize(path) == SIZE + len(TYPED), 30, 'the file to be saved')
        saved = time.monotonic()
        stall = longest_busy_stall(samples, started, saved)
        worst = sorted(samples, key=lambda s: -s[1])[:6]
        log('longest waits: ' + ', '.join(f'{t * 1000:.0f} ms at {b - started:.1f} s' for b, t in worst)
            + f'; opened at {opened - started:.1f} s, saved at {saved - started:.1f} s')
    finally:
        probe.kill()
    log(f'saved {saved - opened:.1f} s after the window showed; the longest wait of the probe '
        f'{stall * 1000:.0f} ms')
    with open(path, 'rb') as f:
        written = f.read()
    check_equal(written[-10:], b'x' * (10 - len(TYPED)) + TYPED.encode(), 'the end of the saved file')
    check(written == b'x' * SIZE + TYPED.encode(),
          'the saved file is not the line it held with the typed text at its end')
    # However busy the machine, the window never goes unanswered for long.
    check_answered(samples, started, saved, LONGEST_WAIT, LONGEST_ANY_WAIT)
    window.activate()
    desktop.key('ctrl+q')
    app.wait_exit(30)
