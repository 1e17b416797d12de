#!/usr/bin/env python3
"""A pattern typed key by key into the regular-expression builder over a 2.6 MB document with
half a million matches: the window answers throughout (an accessibility call every 10 ms, none
of them left waiting more than 100 ms while the window's thread works), and the builder ends
showing the last pattern's count."""

import re
import subprocess
import time

from harness import _atspi, check, journey, log, wait_until
from probe import busy_stall, gui_thread_cpu

LINE = 'the quick brown fox jumps over the lazy dog and then the other one\n'
TEXT = LINE * (2_600_000 // len(LINE))
# Its prefixes do not compile, then match every letter, then every word.
PATTERN = '[a-z]+'
LONGEST_WAIT = 0.100
PROBE_EVERY = 0.010


@journey
def main(desktop):
    Atspi = _atspi()
    path = desktop.write_file('large.txt', TEXT)
    app = desktop.start_program('vermilox7', path)
    window = app.window('large.txt')
    view = desktop.find(window, role='text')
    # Its length only: the text itself is megabytes to carry over the bus.
    wait_until(lambda: Atspi.Text.get_character_count(view.acc) == len(TEXT), 30,
               'the document to hold the whole file')

    window.activate()
    desktop.key('ctrl+alt+3')
    desktop.find(window, 'Find All', 'push button')  # the builder's pane is open
    # While the pane lays itself out a field can be showing at no size yet: the pattern field is
    # the first one a person could click.
    def pattern_field():
        fields = [w for w in desktop.find_all(window, role='text') if w.acc != view.acc]
        return next((w for w in fields if min(w.extents()[2:4]) > 0), None)

    field = wait_until(pattern_field, 10, "the builder's pattern field")
    field.click()
    wait_until(lambda: 'focused' in field.states(), 5, "the focus in the builder's pattern field")

    total = len(re.findall(PATTERN, TEXT))
    expected = f'The first 5,000 of {total:,} matches are shown'
    # The builder's count is a hidden label without text until a search ends; its labels are
    # found now, while its matches table is empty, and then only read: walking a table of
    # thousands of rows would be a load of its own.
    counts = [label for label in desktop.find_all(window, role='label', showing=False)
              if not label.name]
    check(counts, "the builder's count label")

    def shown():
        for label in counts:
            label.acc.clear_cache()
            if label.name == expected:
                return True
        return False

    typing = subprocess.Popen(['xdotool', 'type', '--delay', '120', '--', PATTERN],
                              env=desktop.env)
    started = time.monotonic()
    waits, done = [], None
    try:
        # The probes go on a second after the count shows, over what the window does with
        # the matches after it.
        while time.monotonic() - started < 30 and (done is None or time.monotonic() < done + 1):
            cpu = gui_thread_cpu(app.pid)
            asked = time.monotonic()
            typed = Atspi.Text.get_character_count(field.acc)
            waits.append((time.monotonic() - asked, asked - started, gui_thread_cpu(app.pid) - cpu))
            if done is None and typing.poll() is not None and typed == len(PATTERN) \
                    and len(waits) % 20 == 0 and shown():
                done = time.monotonic()
            time.sleep(max(0.0, PROBE_EVERY - (time.monotonic() - asked)))
    finally:
        if typing.poll() is None:
            typing.kill()
    # A wait counts for as long as the window's thread worked through it: on a loaded machine
    # a probe may also wait for a processor, which says nothing of the window. The thread's
    # time is read in clock ticks, so a wait at the limit may read a tick either way: it fails
    # when the thread surely worked longer than the limit (busy_stall counts the tick against
    # the window, which the other journeys' looser limits allow for).
    longest, at, _ = max(waits)
    busy, busy_at = max(((min(busy_stall(took, cpu), cpu), when) for took, when, cpu in waits),
                        default=(0.0, 0.0))
    log(f'{len(waits)} probes in {time.monotonic() - started:.1f} s; the longest wait '
        f'{longest * 1000:.0f} ms, {at:.2f} s after the typing began; the longest while the '
        f'window worked {busy * 1000:.0f} ms, at {busy_at:.2f} s')
    check(shown(), f'the builder shows {expected!r}')
    check(busy <= LONGEST_WAIT,
          f'the window left a probe waiting {busy * 1000:.0f} ms (at most '
          f'{LONGEST_WAIT * 1000:.0f} ms)')
