#!/usr/bin/env python3
"""A Markdown document previewed from the Clean menu: the preview window shows the table with
every row (apostrophes in two rows once made two rows one), and the application keeps all its
windows, the document and the clipboard workspace's text, whether the web engine or the simple
view shows the page."""

import re

from documents import document_window
from harness import check, check_equal, journey, log, wait_until

MARKDOWN = ('Layout of the suite:\n\n'
            '| a | b |\n'
            '|---|---|\n'
            "| x | the suite's files |\n"
            "| y | the cleaners' actions |\n"
            '| z | the last row |\n')
BODY_ROWS = 3
WORKSPACE_TEXT = 'kept in the workspace\n'


def thin_lines(rows, background, shortest=60):
    """The table's rules in a picture: bands at most 3 pixels high of one colour (other than
    the page's) running at least `shortest` pixels across. A row's fill is a taller band, the
    text never makes such runs."""
    def rule_colour(row):
        best, run, colour = (0, None), 0, None
        for pixel in row:
            run = run + 1 if pixel == colour else 1
            colour = pixel
            if colour != background and run > best[0]:
                best = (run, colour)
        return best[1] if best[0] >= shortest else None

    bands, previous = [], None
    for row in rows:
        colour = rule_colour(row)
        if colour is not None and colour == previous:
            bands[-1][1] += 1
        elif colour is not None:
            bands.append([colour, 1])
        previous = colour
    return [band for band in bands if band[1] <= 3]


def rendered_rows(desktop, region):
    """How many table rows the web view draws in `region` (x, y, w, h): its rules less one."""
    _, _, rows = desktop.pixels(region)
    colours = {}
    for row in rows[::4]:
        for pixel in row[::4]:
            colours[pixel] = colours.get(pixel, 0) + 1
    background = max(colours, key=colours.get)
    return max(len(thin_lines(rows, background)) - 1, 0)


def open_preview(desktop, app):
    """Selects all of the Markdown document of `app` and previews it from the Clean menu:
    the document's window and text view, and the preview's accessible frame and source view
    once the source view holds the composed page."""
    window, view = document_window(desktop, app, 'layout.md', MARKDOWN)
    window.activate()
    desktop.key('ctrl+a')
    desktop.choose_menu(window, 'Clean/Preview Markdown')
    frame = app.window('Markdown Preview').accessible()
    source = desktop.find(frame, role='text')
    wait_until(lambda: '</table>' in source.text(), 15, 'the page in the source view')
    return window, view, frame, source


def preview_region(desktop, frame, source):
    """Where the page is drawn: the split pane above the source view (x, y, w, h)."""
    left, top, width, _ = desktop.find(frame, role='split pane').extents()
    return left, top, width, source.extents()[1] - top


def simple_views(desktop, frame, source):
    """The simple view of the page: the read-only text browser, which Qt presents as a label
    (of many lines, with text), not as text like the source view."""
    return [w for w in desktop.find_all(frame, role='text') + desktop.find_all(frame, role='label')
            if w.acc != source.acc and 'multi-line' in w.states()]


@journey
def main(desktop):
    desktop.set_clipboard(WORKSPACE_TEXT)
    path = desktop.write_file('layout.md', MARKDOWN)
    app = desktop.start_program('vermilox7', path)
    workspace = app.window('Clipboard Workspace')
    workspace_view = desktop.find(workspace, role='text')
    wait_until(lambda: workspace_view.text() == WORKSPACE_TEXT, 10, 'the workspace to show the clipboard')
    window, view, frame, source = open_preview(desktop, app)

    # The composed page: one header row and every body row.
    page = source.text()
    body = page[page.index('<tbody>'):page.index('</tbody>')]
    check_equal(len(re.findall(r'<tr[ >]', body)), BODY_ROWS, 'body rows in the composed page')

    notice = desktop.find_all(frame, re.compile(r'.*simple view.*', re.S), role='label')
    simple = simple_views(desktop, frame, source)
    if notice or simple:
        # The simple view, where the web engine cannot run: its text holds every cell.
        log('the preview is the simple view:', notice[0].name if notice else '(no notice)')
        check(simple, 'the simple view of the page')
        shown = wait_until(lambda: simple[0].text() if 'the last row' in simple[0].text() else None,
                           15, 'the table in the simple view')
        for cell in ('x', 'the suite\u2019s files', 'y', 'the cleaners\u2019 actions', 'z'):
            check(cell in shown, f'the simple view shows the cell {cell!r}: {shown!r}')
        check('|' not in shown, f'no row is joined into another cell: {shown!r}')
    else:
        # The web view: above the source view, its table drawn with one rule above and below
        # each row.
        region = preview_region(desktop, frame, source)
        last = []

        def all_rows():
            last[:] = [rendered_rows(desktop, region)]
            return last[0] == 1 + BODY_ROWS
        try:
            wait_until(all_rows, 20, 'the web view to draw the table', interval=0.3)
        except Exception:
            desktop.screenshot('preview.png', region)
            raise
        log(f'the web view draws {last[0]} table rows')

    # Every window is still there and the application still answers; nothing was lost.
    for title in (re.compile(r'layout\.md\*?'), 'Clipboard Workspace', 'Markdown Preview'):
        check(app.window(title, timeout=2), f'the window {title!r} is still open')
    check(app.running(), 'vermilox7 still runs')
    check_equal(workspace_view.text(), WORKSPACE_TEXT, 'the workspace text after the preview')
    window.activate()
    desktop.key('ctrl+End')
    desktop.type('more')
    wait_until(lambda: view.text() == MARKDOWN + 'more', 10, 'the document to take typing')
