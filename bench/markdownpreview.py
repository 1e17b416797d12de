#!/usr/bin/env python3
"""Opens the Markdown preview of a document for the first time in a run of the application, the
way a person does (Select All, then Clean ▸ Preview Markdown from the menu bar), on an X server
(run it under xvfb-run; bench/markdownpreview.sh does). Meanwhile a second process asks a text
view of the application for its caret every 50 ms over AT-SPI, which the program answers from its
GUI thread (bench/cleanwindow.py has the probe). Prints the longest stall from the menu click to
the rendered page, the time until the preview window appears and the time until its page is
drawn on the screen (every row of the document's table, found in the screen's pixels).

Each run is a fresh program, since only the first preview of a run starts the web engine;
VX_MDPREVIEW_RUNS sets how many (default 3). The preview is measured both ways it can render:
in a helper process embedded in the window (as on X11), and in the application's own process
(VERMILOX_PREVIEW_IN_PROCESS, as elsewhere); VX_MDPREVIEW_MODES picks one (helper, in-process)."""

import os
import subprocess
import sys
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, 'tests', 'journeys'))
sys.path.insert(0, os.path.join(root, 'bench'))
from cleanwindow import longest_stall, start_probe  # noqa: E402
from harness import Desktop, wait_until  # noqa: E402
from journey_document_markdown_preview import (BODY_ROWS, MARKDOWN, preview_region,  # noqa: E402
                                               rendered_rows)

RUNS = int(os.environ.get('VX_MDPREVIEW_RUNS', '3'))
MODES = ('helper', 'in-process')
GOAL_MS = 100


def run_once(mode):
    desktop = Desktop('bench-markdownpreview')
    try:
        desktop.start()
        if mode == 'in-process':
            desktop.env['VERMILOX_PREVIEW_IN_PROCESS'] = '1'
        path = desktop.write_file('layout.md', MARKDOWN)
        app = desktop.start_program('vermilox7', path)
        window = app.window('layout.md', timeout=120)
        view = desktop.find(window, role='text')
        wait_until(lambda: view.text() == MARKDOWN, 30, 'the document to show the file')

        probe, samples = start_probe(desktop, app.pid)
        wait_until(lambda: len(samples) > 5 and all(t < 0.1 for _, t in samples[-5:]), 120,
                   'the window to settle after opening')

        window.activate()
        desktop.key('ctrl+a')
        start = time.monotonic()
        desktop.choose_menu(window, 'Clean/Preview Markdown')
        preview = app.window('Markdown Preview', timeout=60)
        shown = time.monotonic()
        frame = preview.accessible()
        source = desktop.find(frame, role='text')
        wait_until(lambda: '</table>' in source.text(), 30, 'the page in the source view')
        # The table lies at the left: a narrower picture is quicker to read.
        left, top, width, height = preview_region(desktop, frame, source)
        region = (left, top, min(width, 320), height)

        # The moment of the first screen grab that shows the whole table.
        drawn = []

        def table_drawn():
            grabbed = time.monotonic()
            if rendered_rows(desktop, region) == 1 + BODY_ROWS:
                drawn.append(grabbed)
                return True
            return False
        try:
            wait_until(table_drawn, 60, 'the preview to draw the table', interval=0.01)
        except Exception:
            desktop.screenshot('failure.png')
            raise
        rendered = drawn[0]

        # The stall that ends last may end after the page is drawn: wait for a later answer.
        count = len(samples)
        wait_until(lambda: len(samples) > count + 1, 30, 'the window to answer after the preview')
        stall = longest_stall(samples, start, time.monotonic())
        probe.kill()
        window.activate()
        desktop.key('ctrl+q')
        app.wait_exit(30)
        return stall, shown - start, rendered - start
    finally:
        desktop.stop()


def main():
    if not os.environ.get('DISPLAY'):
        print('markdownpreview: needs an X display (run it under xvfb-run)')
        return 0
    if os.environ.get('VX_MDPREVIEW_ONE'):
        stall, shown, rendered = run_once(os.environ['VX_MDPREVIEW_ONE'])
        print(f'{stall} {shown} {rendered}', flush=True)
        return 0
    modes = [m for m in os.environ.get('VX_MDPREVIEW_MODES', ','.join(MODES)).split(',') if m]
    if any(m not in MODES for m in modes):
        print(f'markdownpreview: modes are {", ".join(MODES)}')
        return 2
    summary, drawn_by_mode = [], {}
    for mode in modes:
        # One process a run: the accessibility library of a process stays bound to the first
        # accessibility bus it met, and every run starts a session of its own.
        results = []
        for run in range(RUNS):
            done = subprocess.run([sys.executable, os.path.abspath(__file__)], capture_output=True,
                                  text=True, env=dict(os.environ, VX_MDPREVIEW_ONE=mode))
            if done.returncode != 0:
                print(done.stdout + done.stderr)
                return 1
            stall, shown, rendered = map(float, done.stdout.split()[-3:])
            results.append((stall, shown, rendered))
            print(f'{mode} run {run + 1}: longest stall {stall * 1000:.0f} ms, window after '
                  f'{shown:.2f} s, page drawn after {rendered:.2f} s', flush=True)
        worst = max(r[0] for r in results)
        drawn = sorted(r[2] for r in results)[len(results) // 2]
        drawn_by_mode[mode] = drawn
        summary.append(f'first Markdown preview, {mode}: longest stall {worst * 1000:.0f} ms '
                       f'(worst of {RUNS}; goal at most {GOAL_MS} ms), page drawn {drawn:.2f} s '
                       f'after the menu click (median)')
    if len(drawn_by_mode) == len(MODES):
        summary.append(f'page drawn by the helper in {drawn_by_mode["helper"] / drawn_by_mode["in-process"]:.2f}x '
                       'the time of the web view in the application\'s process')
    print('\n'.join(summary))
    return 0


if __name__ == '__main__':
    sys.exit(main())
