#!/usr/bin/env python3
"""A document window enlarged by dragging its corner nearly to the bottom of the screen, then
closed: opened again, in the running program and after a new start, it has the size it was
given and lies wholly on the screen, its title bar and borders included."""

from harness import check, journey, log, wait_until

TEXT = 'a short note\n'


def check_on_screen(desktop, window, what):
    ax, ay, aw, ah = desktop.work_area()
    x, y, w, h = window.frame()
    check(ax <= x and ay <= y and x + w <= ax + aw and y + h <= ay + ah,
          f'{what} lies at {(x, y, w, h)}, outside the screen {(ax, ay, aw, ah)}')


def check_size(window, size, what):
    # Allow a pixel or two that a window manager may round.
    wait_until(lambda: all(abs(a - b) <= 2 for a, b in zip(window.geometry()[2:], size)), 5,
               f'{what} to have the size {size} (it has {window.geometry()[2:]})')


@journey
def main(desktop):
    path = desktop.write_file('note.txt', TEXT)
    app = desktop.start_program('vermilox7', path)
    window = app.window('note.txt')
    window.activate()

    # The corner's grip is just below the window's bottom right corner, in its border.
    x, y, w, h = window.geometry()
    _, _, _, bottom = window.decorations()
    ax, ay, aw, ah = desktop.work_area()
    size = (min(aw - x - 40, w + 360), ay + ah - y - bottom - 12)
    check(size[0] > w + 100 and size[1] > h + 100, f'no room to enlarge the window from {w}x{h}')
    grip = (x + w - 3, y + h + max(1, bottom // 2))
    desktop.drag(grip, (grip[0] + size[0] - w, grip[1] + size[1] - h), steps=12)
    check_size(window, size, 'the enlarged window')
    size = window.geometry()[2:]
    log(f'enlarged from {w}x{h} to {size[0]}x{size[1]}')

    window.close()
    window.wait_closed()
    check(app.running(), 'the program ended with its document window')

    # Opened again from the file manager's command line: the running program shows it.
    desktop.run('vermilox7', path)
    again = app.window('note.txt')
    check_size(again, size, 'the reopened window')
    check_on_screen(desktop, again, 'the reopened window')
    log(f'reopened at {again.frame()} with its decorations')

    again.activate()
    desktop.key('ctrl+q')
    app.wait_exit()

    restarted = desktop.start_program('vermilox7', path)
    window = restarted.window('note.txt')
    check_size(window, size, 'the window after a new start')
    check_on_screen(desktop, window, 'the window after a new start')
    window.activate()
    desktop.key('ctrl+q')
    restarted.wait_exit()
