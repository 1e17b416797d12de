#!/usr/bin/env python3
"""Opens a 20 MiB plain text (or RTF, or one line of 50 MB: below) in the running application and saves it again, the way
a person does, on an X server (run it under xvfb-run; bench/openwindow.sh does), while a second
process asks a text view of the application for its caret every 50 ms over AT-SPI, which the
program answers from its GUI thread (bench/cleanwindow.py has the probe). Prints the longest stall
while the file opens (from handing it to the application to its window answering), while it is
saved (from Ctrl+S to the window showing it saved) and while its autosaved copy is written after a
further change, with the time each took.

A small document is opened first, so that there is a window to probe; the large file is then
handed to the running application by a second launch, as a file manager does."""

import os
import sys
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, 'tests', 'journeys'))
sys.path.insert(0, os.path.join(root, 'bench'))
from cleanwindow import english_text, longest_stall, start_probe  # noqa: E402
from documents import alert  # noqa: E402
from harness import Desktop, wait_until  # noqa: E402

# VX_OPENWINDOW_MIB sets another size, in MiB; VX_OPENWINDOW_FORMAT=rtf opens that much prose
# as RTF, a bold run at the start of each paragraph, instead of plain text, and
# VX_OPENWINDOW_FORMAT=line one line of 50 MB (or of that many MiB) without a space, which the
# program asks how to break for showing (answered: Break Anywhere).
FORMAT = os.environ.get('VX_OPENWINDOW_FORMAT', 'txt')
RTF = FORMAT == 'rtf'
LINE = FORMAT == 'line'
SIZE = (int(os.environ['VX_OPENWINDOW_MIB']) * 1024 * 1024 if 'VX_OPENWINDOW_MIB' in os.environ
        else 50_000_000 if LINE else 20 * 1024 * 1024)
GOAL_MS = 100


def as_rtf(text):
    """The text as RTF: each paragraph a \\par, its first twelve characters bold."""
    def escaped(piece):
        return piece.replace('\\', '\\\\').replace('{', '\\{').replace('}', '\\}')
    body = ''.join('{\\b ' + escaped(line[:12]) + '}' + escaped(line[12:]) + '\\par\n'
                   for line in text.split('\n'))
    return '{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\\f0\\fs24\n' + body + '}'


def main():
    if not os.environ.get('DISPLAY'):
        print('openwindow: needs an X display (run it under xvfb-run)')
        return 0
    desktop = Desktop('bench-openwindow')
    try:
        desktop.start()
        small = desktop.write_file('small.txt', 'a small text to probe\n')
        text = 'x' * SIZE if LINE else english_text(SIZE)
        name = 'large.rtf' if RTF else 'one.txt' if LINE else 'large.txt'
        large = desktop.write_file(name, as_rtf(text.encode('ascii', 'replace').decode()) if RTF
                                   else text)
        del text

        app = desktop.start_program('vermilox7', small)
        app.window('small.txt', timeout=120)
        probe, samples = start_probe(desktop, app.pid)
        wait_until(lambda: len(samples) > 5 and all(t < 0.1 for _, t in samples[-5:]), 120,
                   'the small window to settle')

        def answered_after(moment):
            """The end of the first probe answer that began after the moment."""
            count = len(samples)
            wait_until(lambda: any(b > moment for b, _ in samples[count - 1:]), 60,
                       'the window to answer')
            return next(b + t for b, t in samples if b > moment)

        # Opening: the second launch hands the file to the running program and ends.
        start = time.monotonic()
        desktop.start_program('vermilox7', large)
        asked = ''
        if LINE:
            question = alert(desktop, app, 'has a line of', timeout=600)
            asked = f'asked how to break the line after {time.monotonic() - start:.2f} s, '
            desktop.find(question, 'Break Anywhere', 'push button').click()
            answered = time.monotonic()
        window = app.window(name, timeout=600)
        shown = time.monotonic()
        if LINE:
            asked += f'window {shown - answered:.2f} s after the answer, '
        wait_until(lambda: len(samples) > 3 and all(t < 0.1 for _, t in samples[-3:]), 600,
                   'the window to settle after opening')
        end = answered_after(shown)
        open_time, open_stall = shown - start, longest_stall(samples, start, end)

        # Saving: one character more, then Ctrl+S until the title drops its edited mark.
        window.activate()
        desktop.key('ctrl+End')
        desktop.type('x')
        wait_until(lambda: window.title().endswith('*'), 60, 'the window to show the change')
        time.sleep(0.3)
        written_before = os.path.getmtime(large)
        start = time.monotonic()
        desktop.key('ctrl+s')
        wait_until(lambda: not window.title().endswith('*'), 300, 'the window to show it saved')
        saved = time.monotonic()
        end = answered_after(saved)
        save_time, save_stall = saved - start, longest_stall(samples, start, end)
        size_ok = (os.path.getmtime(large) != written_before if RTF
                   else os.path.getsize(large) == SIZE + 1)

        # Autosaving: one character more; the copy is written a moment (5 s) after it.
        copies = os.path.join(desktop.env['XDG_DATA_HOME'], 'Vermilox', 'Autosave')

        def copy_written():
            return os.path.isdir(copies) and any(
                copy.endswith('.vxautosave') and os.path.getsize(os.path.join(copies, copy)) > SIZE
                for copy in os.listdir(copies))
        desktop.type('y')
        start = time.monotonic()
        wait_until(lambda: window.title().endswith('*'), 60, 'the window to show the change')
        wait_until(copy_written, 120, 'the autosaved copy')
        copied = time.monotonic()
        end = answered_after(copied)
        autosave_stall = longest_stall(samples, start, end)
        probe.kill()

        mib = (f'one line of {SIZE / 1e6:.0f} MB' if LINE
               else f'{SIZE // 1048576} MiB' + (' of RTF prose' if RTF else ''))
        print(f'open {mib} in the running application: {asked}window after {open_time:.2f} s, '
              f'longest stall {open_stall * 1000:.0f} ms (goal at most {GOAL_MS} ms)')
        print(f'save {mib}: {save_time:.2f} s, longest stall {save_stall * 1000:.0f} ms '
              f'(goal at most {GOAL_MS} ms){"" if size_ok else "; THE FILE WAS NOT WRITTEN"}')
        print(f'autosave {mib}: copy after {copied - start:.2f} s (5 s of them waiting for '
              f'more changes), longest stall {autosave_stall * 1000:.0f} ms (goal at most {GOAL_MS} ms)')
        window.activate()
        desktop.key('ctrl+z')
        wait_until(lambda: not window.title().endswith('*'), 60, 'Undo to bring the saved text back')
        desktop.key('ctrl+q')
        app.wait_exit(60)
    finally:
        desktop.stop()
    return 0


if __name__ == '__main__':
    sys.exit(main())
