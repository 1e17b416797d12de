#!/usr/bin/env python3
"""VermiloxMenu on a desktop without a tray: its palette is its window, and it follows the person
to every virtual desktop. Hidden from the palette's menu, it comes back when the program is
started again; a second start that asks for a cleaner that does not exist fails and says so. The
same menu reaches Preferences, whose every pane lies wholly on the screen, and Quit."""

import re
import subprocess

from harness import check, journey, log, wait_until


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

    # Without a tray the palette is the only way in: it is there on the next desktop too.
    subprocess.run(['xdotool', 'set_desktop', '1'], env=desktop.env, check=True, timeout=10)
    wait_until(lambda: subprocess.run(['xdotool', 'get_desktop'], env=desktop.env, text=True,
                                      capture_output=True).stdout.strip() == '1',
               10, 'the second desktop')
    wait_until(palette.visible, 10, 'the palette on the second desktop')
    subprocess.run(['xdotool', 'set_desktop', '0'], env=desktop.env, check=True, timeout=10)

    # The running instance checks what a second start asks, and that start fails with the
    # reason, as it would alone.
    desktop.run('textapply', '--list')  # the engine lists the cleaners there are
    refused = desktop.run('VermiloxMenu', '--apply', '#NO_SUCH_TOKEN', check_status=False)
    check(refused.returncode != 0 and '#NO_SUCH_TOKEN' in refused.stderr,
          f'a start asking for an unknown cleaner fails naming it: status {refused.returncode}, '
          f'{refused.stderr.strip()!r}')
    check(menu.running(), 'the first VermiloxMenu still runs')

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
    # Every pane, with the window wholly on the screen.
    area_x, area_y, area_width, area_height = desktop.work_area()
    for pane in ('General', 'Vermilox', 'About'):
        desktop.find(preferences, pane, role='page tab').click()
        wait_until(lambda: preferences.title() == pane, 10, f'the {pane} pane')

        def inside():
            x, y, width, height = preferences.frame()
            return (x >= area_x and y >= area_y and x + width <= area_x + area_width
                    and y + height <= area_y + area_height)
        wait_until(inside, 10, f'the preferences with the {pane} pane inside the screen '
                               f'{desktop.work_area()}: {preferences.frame()}')
        log(f'{pane}: {preferences.frame()}')
    preferences.close_and_wait()

    open_palette_menu(desktop, palette)
    desktop.find_in_menus('Quit').click()
    menu.wait_exit()
