#!/usr/bin/env python3
"""Rich text another program put on the clipboard as RTF, pasted into the clipboard workspace,
keeps its fonts and sizes; the workspace's zoom pop-up at 200 % draws it twice as large."""

from documents import RICH_SAMPLE, check_zoom_doubles
from harness import check, journey, wait_until


@journey
def main(desktop):
    app = desktop.start_program('vermilox7')
    window = app.window('Clipboard Workspace')
    view = desktop.find(window, role='text')
    desktop.set_clipboard(RICH_SAMPLE, target='text/rtf')
    window.activate()
    view.click()
    desktop.key('ctrl+a', 'ctrl+v')
    wait_until(lambda: view.text().startswith('Hyper Bog\nQuay Hum'), 10,
               'the pasted rich text in the workspace')
    before, _ = check_zoom_doubles(desktop, window, view, 'pasted')
    # 18 points above 12: the pasted sizes, not the workspace's font.
    big, small = (bottom - top for top, bottom, _, _ in before[:2])
    check(big > 1.2 * small, f'the pasted lines are {big} and {small} pixels high')
