#!/usr/bin/env python3
"""On a small screen (1280×800) every window of the suite opens wholly on the screen, title bar
and borders included, as read from X: Vermilox Menu's palette, and the release notes, clipboard
workspace, a document, the cleaner editor, the batch cleaner, the preferences, the help, the
regular-expression reference, About and Support of the main application. A new window keeps
off the ones already shown where there is room: the first document leaves the palette's place
(and so its menu bar free), the batch cleaner the document's. The release notes close with
Escape and with Ctrl+W, and pass the application's own keys (Ctrl+, and Ctrl+Q) on as every
other window does."""

import re

from harness import check, journey, log, wait_until

SCREEN = (1280, 800)


def inside(frame, area):
    x, y, w, h = frame
    ax, ay, aw, ah = area
    return ax <= x and ay <= y and x + w <= ax + aw and y + h <= ay + ah


def overlap(a, b):
    width = min(a[0] + a[2], b[0] + b[2]) - max(a[0], b[0])
    height = min(a[1] + a[3], b[1] + b[3]) - max(a[1], b[1])
    return max(0, width) * max(0, height)


def on_screen(desktop, window, what):
    """Waits until the window, once the window manager has it, lies wholly on the work area;
    its frame."""
    area = desktop.work_area()
    window.allowed_actions()  # managed, decorations known
    wait_until(lambda: inside(window.frame(), area), 10,
               f'{what} wholly on the screen {area}; it is at {window.frame()}')
    log(f'{what}: {window.frame()}')
    return window.frame()


@journey(screen=SCREEN)
def main(desktop):
    # Vermilox first: Vermilox Menu started first on a fresh profile has the application
    # write its lists as an agent, and a launch then goes to that process.
    app = desktop.start_program('vermilox7')
    notes = app.window('Vermilox Release Notes')  # a first launch shows them
    on_screen(desktop, notes, 'the release notes')
    workspace = app.window('Clipboard Workspace')
    on_screen(desktop, workspace, 'the clipboard workspace')
    menu = desktop.start_program('VermiloxMenu')
    palette = on_screen(desktop, menu.window('Vermilox Palette'), 'the palette')

    # The release notes close with Escape, and with Ctrl+W once shown again.
    notes.activate()
    desktop.key('Escape')
    notes.wait_closed()
    desktop.choose_menu(workspace, 'Help/Release Notes')
    notes = app.window('Vermilox Release Notes')
    notes.activate()
    desktop.key('ctrl+w')
    notes.wait_closed()

    workspace.activate()
    desktop.key('ctrl+n')
    document = app.window('Untitled')
    first = on_screen(desktop, document, 'the first document')
    check(overlap(first, palette) == 0,
          f'the first document {first} covers the palette {palette}, though there is room')

    shown = {}
    for keys, title, what in (('ctrl+shift+e', 'Cleaner Editor', 'the cleaner editor'),
                              ('ctrl+shift+b', 'Batch Cleaner', 'the batch cleaner'),
                              ('ctrl+comma', re.compile('.* Preferences'), 'the preferences')):
        document.activate()
        desktop.key(keys)
        shown[what] = on_screen(desktop, app.window(title), what)
    batch = shown['the batch cleaner']
    check(abs(batch[0] - first[0]) >= 16 or abs(batch[1] - first[1]) >= 16,
          f'the batch cleaner {batch} opened on the first document\'s place {first}')

    for path, title in (('Help/Vermilox Help', 'Vermilox Help'),
                        ('Help/Regular Expression Reference', 'Regex Reference'),
                        ('Vermilox/About Vermilox', 'About Vermilox'),
                        ('Window/Support…', 'Vermilox Support')):
        desktop.choose_menu(document, path)
        on_screen(desktop, app.window(title), f'the window {title!r}')

    # The application's keys reach it from the release notes as from every window.
    desktop.choose_menu(document, 'Help/Release Notes')
    notes = app.window('Vermilox Release Notes')
    on_screen(desktop, notes, 'the release notes shown again')
    preferences = app.window(re.compile('.* Preferences'))
    preferences.close_and_wait()
    notes.activate()
    desktop.key('ctrl+comma')
    app.window(re.compile('.* Preferences'))
    notes.activate()
    desktop.key('ctrl+q')
    app.wait_exit()
