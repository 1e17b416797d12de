#!/usr/bin/env python3
"""A custom cleaner whose name holds "&" keeps it wherever the name becomes a menu item or a
row: the Clean menu of a document window (which cleans with it), and Vermilox Menu's palette
and status menu."""

from cleanereditor import add_step, new_cleaner
from harness import journey, wait_until

NAME = 'Zap & Trim'


@journey
def main(desktop):
    editor, window = new_cleaner(desktop, NAME)
    add_step(desktop, window, 'trim lines', 'Apply Cleaner: Trim Lines', row='Trim Lines')
    window.close()
    editor.wait_exit()

    path = desktop.write_file('notes.txt', '  zap  \n')
    app = desktop.start_program('vermilox7', path)
    document = app.window('notes.txt')
    view = desktop.find(document, role='text')
    wait_until(lambda: view.text() == '  zap  \n', 10, 'the document to show the file')
    document.activate()
    desktop.key('ctrl+a')
    desktop.choose_menu(document, f'Clean/{NAME}')
    wait_until(lambda: view.text() == 'zap\n', 10, 'the document cleaned by the cleaner')

    menu = desktop.start_program('VermiloxMenu')
    palette = menu.window('Vermilox Palette')
    # Where the desktop has no tray, the palette's Menu button holds the status menu.
    desktop.find(palette, 'Vermilox Menu', role='push button').click()
    desktop.find_in_menus(NAME)
    desktop.screenshot('status-menu.png')
    desktop.key('Escape')
    desktop.find(palette, role='text').click()
    desktop.type('zap')
    desktop.find(palette, NAME, 'list item')
    desktop.screenshot('palette.png')
