#!/usr/bin/env python3
"""The zoom pop-up of a document window at 200 % draws every line twice as large, whatever
sizes its text carries: an opened plain file, an opened RTF file with fonts of its own, and
text typed into a new document."""

from documents import RICH_SAMPLE, check_zoom_doubles
from harness import journey

PLAIN = 'Hyper Bog\nQuay Hum\n'


@journey
def main(desktop):
    plain = desktop.write_file('plain.txt', PLAIN)
    rich = desktop.write_file('rich.rtf', RICH_SAMPLE)
    app = desktop.start_program('vermilox7', plain, rich)

    window = app.window('plain.txt')
    check_zoom_doubles(desktop, window, desktop.find(window, role='text'), 'plain')

    window = app.window('rich.rtf')
    check_zoom_doubles(desktop, window, desktop.find(window, role='text'), 'rich')

    desktop.choose_menu(window, 'File/New')
    window = app.window('Untitled')
    view = desktop.find(window, role='text')
    window.activate()
    desktop.type('Hyper Bog')
    desktop.key('Return')
    desktop.type('Quay Hum')
    check_zoom_doubles(desktop, window, view, 'typed')
