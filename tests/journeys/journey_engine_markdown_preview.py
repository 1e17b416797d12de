#!/usr/bin/env python3
"""Another process asks the engine for the Markdown preview cleaner, from the command line
(textapply) and from a script (Scripting.CleanText), one after the other: each time the preview
window draws the page with its heading, and the engine goes on answering afterwards."""

import re
import subprocess

from harness import _xdotool, Window, check, check_equal, journey, log, wait_until
from journey_document_markdown_preview import preview_region, simple_views

ENGINE = ['--session', '--dest', 'com.quillfen.vermilox7',
          '--object-path', '/com/quillfen/vermilox7/Scripting']
# Darker than any page background or rule, as text is.
INK = 300


def ink_bands(rows):
    """The bands of rows holding ink, top to bottom, as (top, height)."""
    bands, top = [], None
    for y, row in enumerate(rows + [[]]):
        inked = any(r + g + b < INK for r, g, b in row)
        if inked and top is None:
            top = y
        elif not inked and top is not None:
            bands.append((top, y - top))
            top = None
    return bands


def preview_frame(desktop):
    """The preview window's accessible frame and its source view, of the engine's process."""
    window = desktop.window('Markdown Preview')
    pid = int(_xdotool('getwindowpid', window.id).strip())
    frame = Window(desktop, window.id, pid).accessible()
    return frame, desktop.find(frame, role='text')


def drawn_heading(desktop, frame, source, heading, before):
    """Waits until the preview shows the page whose heading is `heading`, and gives what it
    drew (to tell the next page from this one). The web view must draw it: no "Loading
    preview…" left, and on a light page a band of ink as tall as a first-level heading that was
    not there before. The simple view, where the web engine cannot run, must hold the heading's text."""
    wait_until(lambda: f'>{heading}</h1>' in source.text(), 15, f'the page of {heading!r} in the source view')
    simple = simple_views(desktop, frame, source)
    if simple:
        log('the preview is the simple view')
        wait_until(lambda: heading in simple[0].text(), 15, f'{heading!r} in the simple view')
        return simple[0].text()
    region = preview_region(desktop, frame, source)
    last = {}

    def drawn():
        loading = desktop.find_all(frame, 'Loading preview\u2026', role='label')
        _, _, rows = desktop.pixels(region)
        bands = ink_bands(rows)
        last.update(loading=bool(loading), bands=bands)
        if loading or not bands:
            return None
        top, height = bands[0]
        picture = rows[top:top + height]
        # A page of ink from top to bottom is no page: a view that draws nothing is black.
        return picture if 18 <= height < len(rows) // 2 and picture != before else None
    try:
        return wait_until(drawn, 25, f'the web view to draw {heading!r}', interval=0.3)
    except Exception:
        desktop.screenshot('preview.png', region)
        log('last seen:', last)
        raise


@journey
def main(desktop):
    desktop.run('textapply', '--list')  # starts the engine the way the tools do
    headings = ['First heading', 'Second heading', 'Third heading']

    shown = desktop.run('textapply', '--cleaner', '#MARKDOWN_TEXT_PREVIEW', input=f'# {headings[0]}\n')
    check_equal(shown.stdout, f'# {headings[0]}\n', 'the text the preview leaves as it is')
    frame, source = preview_frame(desktop)
    picture = drawn_heading(desktop, frame, source, headings[0], None)

    answer = subprocess.run(['gdbus', 'call', *ENGINE, '--timeout', '60', '--method',
                             'com.quillfen.vermilox7.Scripting.CleanText', f'# {headings[1]}',
                             '#MARKDOWN_TEXT_PREVIEW'],
                            env=desktop.env, capture_output=True, text=True, timeout=90)
    check(answer.returncode == 0 and headings[1] in answer.stdout,
          f'the script gets its text back: {answer.stdout.strip()!r} {answer.stderr.strip()!r}')
    picture = drawn_heading(desktop, frame, source, headings[1], picture)

    desktop.run('textapply', '--cleaner', '#MARKDOWN_TEXT_PREVIEW', input=f'# {headings[2]}\n')
    drawn_heading(desktop, frame, source, headings[2], picture)

    # The engine is alive and answers both ways.
    check_equal(desktop.run('textapply', '--cleaner', 'UPPERCASE', input='still here').stdout,
                'STILL HERE', 'a cleaning after the previews')
    token = subprocess.run(['gdbus', 'call', *ENGINE, '--timeout', '20', '--method',
                            'com.quillfen.vermilox7.Scripting.NameToToken', 'UPPERCASE'],
                           env=desktop.env, capture_output=True, text=True, timeout=30)
    check(re.search(r'#CONVERT_TO_UPPERCASE', token.stdout),
          f'the engine answers a script: {token.stdout.strip()!r} {token.stderr.strip()!r}')
