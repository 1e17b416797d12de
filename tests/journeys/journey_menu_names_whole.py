#!/usr/bin/env python3
"""VermiloxMenu draws the cleaners of a group whole, indented under their headings, however
long their names: in the palette's Menu, in the pop-up that `VermiloxMenu --show-group` opens at
the mouse, and in the status menu of its status item in a tray. Checked in pixels: the ink of
each row is as wide as the name needs in a menu's font; a name cut short in the middle would be
narrower."""

import os
import plistlib
import shutil
import subprocess

from harness import _die_with_parent, check, journey, log, wait_until


def list_file(desktop):
    return os.path.join(desktop.env['XDG_DATA_HOME'], 'Vermilox', 'vermilox7_plugin_info.plist')


def select_group(desktop, group):
    settings = os.path.join(desktop.env['XDG_CONFIG_HOME'], 'Vermilox',
                            'com.quillfen.VermiloxMenu.plist')
    os.makedirs(os.path.dirname(settings), exist_ok=True)
    with open(settings, 'wb') as f:
        plistlib.dump({'SelectedGroup': group}, f)


def start_over_fixture(desktop, group):
    """VermiloxMenu over the fixture list (whose heading "Case" holds "Zap Gremlins") with the
    group chosen: the program and its palette."""
    os.makedirs(os.path.dirname(list_file(desktop)), exist_ok=True)
    shutil.copyfile(desktop.copy_fixture('menu/vermilox7_plugin_info.plist'), list_file(desktop))
    select_group(desktop, group)
    menu = desktop.start_program('VermiloxMenu')
    return menu, menu.window('Vermilox Palette')


def longest_names(listing, group, count):
    """The longest cleaner names of a group of a cleaner list file, longest first."""
    with open(listing, 'rb') as f:
        lists = plistlib.load(f)
    names = lists['^^TOKENINFO^^']
    entries = next(g for g in lists['^^MASTER^^'] if g['name'] == group)['richlist']
    cleaners = [names[e['token']]['name'] for e in entries
                if e['token'] in names and not e['token'].startswith(('#LABEL:', '#SPACER'))]
    return sorted(cleaners, key=len, reverse=True)[:count]


def group_with_longest_name(listing):
    with open(listing, 'rb') as f:
        lists = plistlib.load(f)
    offered = [g['name'] for g in lists['^^MASTER^^'] if g['name'] != 'Library']
    return max(offered, key=lambda group: max(map(len, longest_names(listing, group, 1)),
                                              default=0))


def ink_width(desktop, item):
    """How wide the name in a menu row is drawn: from the first to the last column holding a
    pixel unlike the row's background (its most common colour)."""
    x, y, w, h = item.extents()
    _, _, rows = desktop.pixels((x, y, w, h))
    counts = {}
    for row in rows:
        for pixel in row:
            counts[pixel] = counts.get(pixel, 0) + 1
    background = max(counts, key=counts.get)

    def ink(pixel):
        return sum(abs(a - b) for a, b in zip(pixel, background)) > 96

    # Lines of the menu's frame that cross the row are not the name: rows inked across and
    # columns inked from top to bottom are left out.
    rows = [row for row in rows if sum(map(ink, row)) < w / 2]
    inked = [column for column in range(w)
             if 0 < sum(ink(row[column]) for row in rows) < len(rows)]
    return inked[-1] - inked[0] + 1 if inked else 0


def check_whole(desktop, names, where):
    for name in names:
        needed = int(desktop.run('vxtargetwindow', '--menu-text-width', name).stdout)
        drawn = ink_width(desktop, desktop.find_in_menus(name))
        log(f'{where}: {name!r} drawn {drawn} px wide, needs {needed}')
        # Glyphs may start or end a pixel or two inside their advance; an ellipsis in the
        # middle takes away far more.
        check(needed - 4 <= drawn <= needed + 4,
              f'{where}: {name!r} is drawn {drawn} px wide, but needs {needed}')


def check_group(desktop, menu, palette, names, group):
    desktop.find(palette, 'Vermilox Menu', role='push button').click()
    check_whole(desktop, names, f'the palette\'s menu of {group}')
    desktop.key('Escape')
    wait_until(lambda: not desktop._showing_menus(), 5, 'the menu to close')

    desktop.move(40, 40)
    desktop.run('VermiloxMenu', '--show-group', group)
    check_whole(desktop, names, f'the pop-up of {group}')
    desktop.key('Escape')
    wait_until(lambda: not desktop._showing_menus(), 5, 'the pop-up to close')
    check(menu.running(), 'VermiloxMenu still runs')


@journey
def main(desktop):
    # A list as the main application writes it.
    menu, palette = start_over_fixture(desktop, ':Standard')
    check_group(desktop, menu, palette, ['Zap Gremlins'], ':Standard')
    desktop.find(palette, 'Vermilox Menu', role='push button').click()
    desktop.find_in_menus('Quit').click()
    menu.wait_exit()

    # The built-in cleaners as the engine lists them: the group holding the longest name.
    os.remove(list_file(desktop))
    desktop.run('textapply', '--list')
    wait_until(lambda: os.path.exists(list_file(desktop)), 15, 'the engine\'s list of cleaners')
    group = group_with_longest_name(list_file(desktop))
    names = longest_names(list_file(desktop), group, 3)
    select_group(desktop, group)
    menu = desktop.start_program('VermiloxMenu')
    palette = menu.window('Vermilox Palette')
    check_group(desktop, menu, palette, names, group)
    desktop.find(palette, 'Vermilox Menu', role='push button').click()
    desktop.find_in_menus('Quit').click()
    menu.wait_exit()

    # With a tray, the status menu pops up from the status item there.
    tray = subprocess.Popen(['trayer', '--edge', 'bottom', '--align', 'left', '--widthtype',
                             'request', '--height', '32', '--SetDockType', 'true'],
                            env=desktop.env, preexec_fn=_die_with_parent)
    try:
        panel = wait_until(lambda: desktop.windows(name='panel') or None, 10, 'the tray')[0]
        menu = desktop.start_program('VermiloxMenu')

        def status_menu():
            # Until the status item sits in the tray, a click there opens nothing.
            if desktop._showing_menus():
                return True
            x, y, _, h = panel.geometry()
            desktop.click(x + h // 2, y + h // 2)
            return False
        wait_until(status_menu, 20, 'the status menu from the status item', interval=1.0)
        check_whole(desktop, names, f'the status menu of {group}')
        desktop.key('Escape')
    finally:
        tray.terminate()
