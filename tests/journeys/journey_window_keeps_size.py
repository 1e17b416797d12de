#!/usr/bin/env python3
"""Windows keep their frames and stay on the screen. On a first launch every window the program
shows lies wholly on the screen, title bar and borders included. A document window enlarged by
dragging its corner nearly to the bottom of the screen, then closed, opens again at that size and
wholly on the screen, in the running program and after a new start; the preferences window,
moved, opens where it was left."""

from harness import JourneyFailed, check, journey, log, wait_until

TEXT = 'a short note\n'


def close_after_moving(desktop, window):
    """Closes a window just moved or resized by the mouse. The window manager may still be
    ending the move and let the first Alt+F4 pass; a person would press it again."""
    window.close()
    try:
        window.wait_closed(timeout=3)
    except JourneyFailed:
        if window.visible() and desktop.active_window_id() == window.id:
            window.close()
        window.wait_closed()


def check_on_screen(desktop, window, what):
    ax, ay, aw, ah = desktop.work_area()
    x, y, w, h = window.frame()
    check(ax <= x and ay <= y and x + w <= ax + aw and y + h <= ay + ah,
          f'{what} lies at {(x, y, w, h)}, outside the screen {(ax, ay, aw, ah)}')


def check_close(actual, expected, what):
    # A window manager may round a pixel or two.
    check(all(abs(a - b) <= 2 for a, b in zip(actual, expected)), f'{what} is {actual}, not {expected}')


def wait_size(window, size, what):
    wait_until(lambda: all(abs(a - b) <= 2 for a, b in zip(window.geometry()[2:], size)), 5,
               f'{what} to have the size {size} (it has {window.geometry()[2:]})')


def open_preferences(desktop, app, window):
    desktop.choose_menu(window, 'Vermilox/Preferences…')
    return app.window('General Preferences')


@journey
def main(desktop):
    path = desktop.write_file('note.txt', TEXT)
    app = desktop.start_program('vermilox7', path)
    window = app.window('note.txt')
    app.window('Vermilox Release Notes')  # a first launch shows them
    app.window('Clipboard Workspace')
    for shown in desktop.windows(app.pid):
        if shown.title():
            check_on_screen(desktop, shown, f'the window {shown.title()!r} of the first launch')

    # The corner's grip is just below the window's bottom right corner, in its border.
    window.activate()
    x, y, w, h = window.geometry()
    left, _, top, bottom = window.decorations()
    ax, ay, aw, ah = desktop.work_area()
    if x + w + 140 > ax + aw or y + h + bottom + 112 > ay + ah:
        # The window manager put it where it cannot grow (the first launch's other windows
        # took the room): moved by its title bar to the top left first, as a person would.
        title = (x + w // 2, y - max(1, top // 2))
        target = (ax + left, ay + top)
        desktop.drag(title, (title[0] + target[0] - x, title[1] + target[1] - y), steps=12)
        wait_until(lambda: all(abs(a - b) <= 4 for a, b in zip(window.geometry()[:2], target)),
                   5, 'the window to move to the top left')
        x, y, w, h = window.geometry()
    size = (min(aw - x - 40, w + 360), ay + ah - y - bottom - 12)
    check(size[0] > w + 100 and size[1] > h + 100, f'no room to enlarge the window from {w}x{h}')
    grip = (x + w - 3, y + h + max(1, bottom // 2))
    desktop.drag(grip, (grip[0] + size[0] - w, grip[1] + size[1] - h), steps=12)
    wait_size(window, size, 'the enlarged window')
    size = window.geometry()[2:]
    log(f'enlarged from {w}x{h} to {size[0]}x{size[1]}')

    close_after_moving(desktop, window)
    check(app.running(), 'the program ended with its document window')

    # Opened again from the file manager's command line: the running program shows it.
    desktop.run('vermilox7', path)
    window = app.window('note.txt')
    wait_size(window, size, 'the reopened window')
    check_on_screen(desktop, window, 'the reopened window')
    log(f'reopened at {window.frame()} with its decorations')

    # The preferences window, dragged by its title bar, then closed and opened again.
    prefs = open_preferences(desktop, app, window)
    x, y, w, h = prefs.frame()
    _, _, top, _ = prefs.decorations()
    title_bar = (x + w // 2, y + max(1, top // 2))
    desktop.drag(title_bar, (title_bar[0] + 180, title_bar[1] + 140), steps=12)
    wait_until(lambda: prefs.frame()[:2] != (x, y), 5, 'the preferences window to move')
    place = prefs.frame()
    close_after_moving(desktop, prefs)
    check_close(open_preferences(desktop, app, window).frame(), place, 'the reopened preferences window')

    window.activate()
    desktop.key('ctrl+q')
    app.wait_exit()

    restarted = desktop.start_program('vermilox7', path)
    window = restarted.window('note.txt')
    wait_size(window, size, 'the window after a new start')
    check_on_screen(desktop, window, 'the window after a new start')
    check_close(open_preferences(desktop, restarted, window).frame(), place,
                'the preferences window after a new start')
    window.activate()
    desktop.key('ctrl+q')
    restarted.wait_exit()
