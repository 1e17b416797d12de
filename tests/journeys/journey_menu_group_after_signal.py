#!/usr/bin/env python3
"""The group chosen in VermiloxMenu's menu is in its settings file at once, and stays chosen
when the session ends the program with SIGTERM (as a logout does) and it is started again."""

import os
import plistlib
import signal

from harness import check, check_equal, journey, log, wait_until
from journey_menu_names_whole import start_over_fixture


def settings(desktop):
    path = os.path.join(desktop.env['XDG_CONFIG_HOME'], 'Vermilox', 'com.quillfen.VermiloxMenu.plist')
    try:
        with open(path, 'rb') as f:
            return plistlib.load(f)
    except (FileNotFoundError, plistlib.InvalidFileException):
        return {}


def open_menu(desktop, palette):
    """The palette's menu, which holds the status menu (no tray here); its items' names."""
    desktop.find(palette, 'Vermilox Menu', role='push button').click()
    return desktop.menu_items()


@journey
def main(desktop):
    menu, palette = start_over_fixture(desktop, ':Standard')
    items = open_menu(desktop, palette)
    check(':Standard' in items and ':Basics' not in items, f'the standard group shown: {items}')
    desktop.find_in_menus('Groups').click()
    desktop.find_in_menus(':Basics').click()
    wait_until(lambda: settings(desktop).get('SelectedGroup') == ':Basics', 10,
               'the chosen group in the settings file')

    menu.process.send_signal(signal.SIGTERM)
    check_equal(menu.wait_exit(), 0, 'the exit status after SIGTERM')
    check('SIGTERM' in menu.log_text(), 'the log tells why it quit')
    check_equal(settings(desktop).get('SelectedGroup'), ':Basics', 'the group in the settings file')

    menu = desktop.start_program('VermiloxMenu')
    palette = menu.window('Vermilox Palette')
    items = open_menu(desktop, palette)
    log('the menu after the start:', items)
    check(':Basics' in items and ':Standard' not in items, f'the chosen group shown: {items}')
    desktop.key('Escape')
    desktop.find(palette, 'Vermilox Menu', role='push button').click()
    desktop.find_in_menus('Quit').click()
    check_equal(menu.wait_exit(), 0, 'the exit status after Quit')
