#!/usr/bin/env python3
"""VermiloxMenu on a desktop without a tray: its palette is its window. Hidden from the palette's
menu, it comes back when the program is started again; the same menu reaches Preferences and
Quit."""

import re

from harness import check, journey


def open_palette_menu(desktop, palette_window):
    button = desktop.find(palette_window, 'Vermilox Menu', role='push button')
    button.click()
    return button


@journey
def main(desktop):
    menu = desktop.start_program('VermiloxMenu')
    palette = menu.window('Vermilox Palette')
    # It says why it is there.
    desktop.find(palette, re.compile('This desktop has no system tray.*'), role='label')

    open_palette_menu(desktop, palette)
    desktop.find_in_menus('Hide Palette').click()
    palette.wait_closed()

    # Started again, the program hands over to the running one, which shows its palette.
    desktop.run('VermiloxMenu')
    palette = menu.window('Vermilox Palette')
    check(menu.running(), 'the first VermiloxMenu still runs')

    open_palette_menu(desktop, palette)
    desktop.find_in_menus('Preferences…').click()
    preferences = menu.window(re.compile('General|Vermilox|About'))  # titled after its pane
    preferences.close_and_wait()

    open_palette_menu(desktop, palette)
    desktop.find_in_menus('Quit').click()
    menu.wait_exit()
