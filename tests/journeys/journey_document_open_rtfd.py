#!/usr/bin/env python3
"""File ▸ Open takes an RTFD folder as the one document it is, as it takes a file: chosen by a
double click, by its name typed and Return, or selected and Open, it opens whole (its text
and its picture), where the panel would go into the folder."""

import os

from documents import document_window, png_bytes, red_box
from harness import check, journey, wait_until


def open_bundle(desktop, app, window, choose):
    desktop.choose_menu(window, 'File/Open\u2026')
    panel = app.window('Open')
    desktop.type(desktop.files)
    desktop.key('Return')
    wait_until(lambda: desktop.find(panel, 'bundle.rtfd'), 10, 'the bundle in the panel')
    choose(panel)
    panel.wait_closed()
    bundle, view = document_window(desktop, app, 'bundle.rtfd')
    wait_until(lambda: view.text().startswith('Bundle \ufffc text'), 10,
               'the text of the bundle with its picture')
    wait_until(lambda: red_box(desktop, view) != (0, 0), 10, 'the picture drawn')
    bundle.activate()
    desktop.key('ctrl+w')
    bundle.wait_closed()


@journey
def main(desktop):
    folder = os.path.join(desktop.files, 'bundle.rtfd')
    os.mkdir(folder)
    with open(os.path.join(folder, 'red.png'), 'wb') as f:
        f.write(png_bytes(64, 48, (200, 30, 30)))
    with open(os.path.join(folder, 'TXT.rtf'), 'wb') as f:
        f.write(b"{\\rtf1\\ansi Bundle {{\\NeXTGraphic red.png}\\'ac} text\\par}")
    start = desktop.write_file('start.rtf', r'{\rtf1\ansi Start\par}')
    app = desktop.start_program('vermilox7', start)
    window, _ = document_window(desktop, app, 'start.rtf')

    open_bundle(desktop, app, window,
                lambda panel: desktop.find(panel, 'bundle.rtfd').click(double=True))

    def selected_and_open(panel):
        desktop.find(panel, 'bundle.rtfd').click()
        desktop.find(panel, 'Open', 'push button').click()
    open_bundle(desktop, app, window, selected_and_open)

    def typed(panel):
        desktop.type('bundle.rtfd')
        desktop.key('Return')
    open_bundle(desktop, app, window, typed)
    check(app.running(), 'the application ended')
