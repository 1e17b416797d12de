#!/usr/bin/env python3
"""The Markdown preview is drawn by a helper process of its own; when that process dies, the
preview window says so and shows the page in its simple view, and the application keeps its
windows and the person's text. Where the preview has no helper (it runs in the application, or
the web engine cannot run here), there is nothing to end and the journey checks only the page."""

import os
import re
import signal

import harness
from harness import check, check_equal, journey, log, wait_until
from journey_document_markdown_preview import (BODY_ROWS, MARKDOWN, open_preview, preview_region,
                                               rendered_rows, simple_views)

# As /proc gives it: cut to 15 characters.
HELPER = 'vxmarkdownpreview'


@journey
def main(desktop):
    path = desktop.write_file('layout.md', MARKDOWN)
    app = desktop.start_program('vermilox7', path)
    window, view, frame, source = open_preview(desktop, app)

    helpers = [pid for pid in harness._descendants(app.pid) if harness._process_name(pid) == HELPER[:15]]
    if not helpers:
        log('no helper process renders the preview here; nothing to end')
        return
    region = preview_region(desktop, frame, source)
    wait_until(lambda: rendered_rows(desktop, region) == 1 + BODY_ROWS, 20,
               'the helper to draw the table', interval=0.3)

    for pid in helpers:
        os.kill(pid, signal.SIGKILL)
    notice = desktop.find(frame, re.compile(r'.*simple view.*', re.S), role='label', timeout=15)
    log('the preview says:', notice.name)
    check('helper' in notice.name, f'the notice tells the helper ended: {notice.name!r}')
    simple = wait_until(lambda: [w for w in simple_views(desktop, frame, source)
                                 if 'the last row' in w.text()], 15,
                        'the simple view to show the table')
    for cell in ('the suite\u2019s files', 'the cleaners\u2019 actions', 'the last row'):
        check(cell in simple[0].text(), f'the simple view shows the cell {cell!r}')

    # The application and its document carry on.
    check(app.running(), 'vermilox7 still runs')
    check(app.window('Markdown Preview', timeout=2), 'the preview window is still open')
    window.activate()
    desktop.key('ctrl+End')
    desktop.type('more')
    wait_until(lambda: view.text() == MARKDOWN + 'more', 10, 'the document to take typing')
    check_equal(view.text(), MARKDOWN + 'more', 'the document after the helper ended')
