#!/usr/bin/env python3
"""With the cleaner editor maximised on a 1600×1000 screen, the Properties… and Test… popovers,
whose buttons sit at the bottom edge, open whole on the screen: their rectangles lie inside it
and the screen shows them there."""

from cleanereditor import add_step, new_cleaner
from harness import check, journey, read_png, wait_until

WIDTH, HEIGHT = 1600, 1000


def popover(desktop, editor):
    """The editor's showing top-level that is not its main window (the open popover)."""
    def look():
        for child in editor.accessible().children():
            if child.name != 'Cleaner Editor' and child.showing():
                return child
        return None
    return wait_until(look, 5, 'a popover to open')


def check_shows_whole(desktop, editor, window, button, what):
    before = read_png(desktop.screenshot(f'before-{what}.png'))[2]
    desktop.find(window, button, 'push button').click()
    shown = popover(desktop, editor)
    x, y, w, h = wait_until(lambda: shown.extents()[2] > 0 and shown.extents(), 5,
                            f'the {what} popover to be placed')
    check(0 <= x and 0 <= y and x + w <= WIDTH and y + h <= HEIGHT,
          f'the {what} popover at {(x, y, w, h)} lies inside the {WIDTH}×{HEIGHT} screen')
    # The screen shows it there: most of its rows differ from what was under it.
    after = read_png(desktop.screenshot(f'{what}.png'))[2]
    changed = sum(before[row][x:x + w] != after[row][x:x + w] for row in range(y, y + h))
    check(changed > h * 0.8, f'the screen shows the {what} popover ({changed} of {h} rows)')
    desktop.key('Escape')
    wait_until(lambda: not shown.showing(), 5, f'the {what} popover to close')


@journey(screen=(WIDTH, HEIGHT))
def main(desktop):
    editor, window = new_cleaner(desktop, 'Whole')
    add_step(desktop, window, 'uppercase', 'Apply Cleaner: UPPERCASE')
    # Maximised by a double-click on its title bar, just above the window's inside.
    x, y, w, h = window.accessible().extents()
    desktop.click(x + w // 2, y - 10, double=True)
    wait_until(lambda: window.geometry()[2] == WIDTH, 5, 'the editor to fill the screen')

    check_shows_whole(desktop, editor, window, 'Properties…', 'properties')
    check_shows_whole(desktop, editor, window, 'Test…', 'test')
