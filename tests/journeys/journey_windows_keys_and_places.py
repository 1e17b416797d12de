#!/usr/bin/env python3
"""Every kind of window closes with Escape and with Ctrl+W: About, Support, the preferences, the
Markdown preview and Vermilox Menu's preferences. A document opened over the clipboard workspace
on a small screen (1280×800) leaves the workspace's menu bar in sight. The Window menu lists the
open documents, the one it belongs to checked, and choosing another brings that one forward."""

import re

from harness import check, journey, log, wait_until

SCREEN = (1280, 800)
MARKDOWN = '# Notes\n\nSome *text* to preview.\n'


def overlap(a, b):
    width = min(a[0] + a[2], b[0] + b[2]) - max(a[0], b[0])
    height = min(a[1] + a[3], b[1] + b[3]) - max(a[1], b[1])
    return max(0, width) * max(0, height)


def closes_with_each_key(desktop, what, open_window):
    for key in ('Escape', 'ctrl+w'):
        window = open_window()
        window.allowed_actions()  # managed: the keys go to it
        window.activate()
        desktop.key(key)
        try:
            window.wait_closed()
        except Exception:
            check(False, f'{what} closes with {key}')
        log(f'{what} closed with {key}')


@journey(screen=SCREEN)
def main(desktop):
    app = desktop.start_program('vermilox7')
    workspace = app.window('Clipboard Workspace')
    workspace.allowed_actions()
    menu_bar = desktop.find(workspace, role='menu bar').extents()
    path = desktop.write_file('notes.md', MARKDOWN)
    desktop.run('vermilox7', path)
    document = app.window('notes.md')
    document.allowed_actions()
    # Whether it found a free place or stepped below and right of the workspace, the new
    # window leaves the workspace's menu bar in sight.
    frame = wait_until(lambda: document.frame(), 10, 'the document\'s frame')
    log(f'workspace menu bar {menu_bar}, document {frame}')
    check(overlap(frame, menu_bar) == 0,
          f'the document {frame} covers the workspace\'s menu bar {menu_bar}')

    def menu_window(path, title):
        def open_window():
            desktop.choose_menu(document, path)
            return app.window(title)
        return open_window

    def preferences():
        document.activate()
        desktop.key('ctrl+comma')
        return app.window(re.compile('.* Preferences'))

    def preview():
        document.activate()
        desktop.key('ctrl+a')
        desktop.choose_menu(document, 'Clean/Preview Markdown')
        return app.window('Markdown Preview')

    for what, open_window in (
            ('About', menu_window('Vermilox/About Vermilox', 'About Vermilox')),
            ('Support', menu_window('Window/Support…', 'Vermilox Support')),
            ('the preferences', preferences),
            ('the Markdown preview', preview)):
        closes_with_each_key(desktop, what, open_window)

    # The Window menu: both documents, the one it belongs to checked.
    document.activate()
    desktop.key('ctrl+n')
    untitled = app.window('Untitled')
    untitled.allowed_actions()
    desktop.choose_menu(untitled, 'Window')
    listed = {name: desktop.find_in_menus(name) for name in ('notes.md', 'Untitled')}
    check('checked' in listed['Untitled'].states(), 'the window\'s own document is checked')
    check('checked' not in listed['notes.md'].states(), 'another document is not checked')
    listed['notes.md'].click()
    wait_until(lambda: (desktop.active_window() and desktop.active_window().title()) == 'notes.md',
               10, 'notes.md brought to the front from the Window menu')

    # Vermilox Menu's preferences.
    menu = desktop.start_program('VermiloxMenu')
    palette = menu.window('Vermilox Palette')

    def menu_preferences():
        desktop.find(palette, 'Vermilox Menu', role='push button').click()
        desktop.find_in_menus('Preferences…').click()
        return menu.window(re.compile('General|Vermilox|About'))

    closes_with_each_key(desktop, 'Vermilox Menu\'s preferences', menu_preferences)

    # Unlinked, the Vermilox pane holds only its switch: the window follows it and leaves no
    # empty area under it.
    preferences = menu_preferences()
    desktop.find(preferences, 'Vermilox', role='page tab').click()
    wait_until(lambda: preferences.title() == 'Vermilox', 10, 'the Vermilox pane')
    switch = desktop.find(preferences, 'Use Vermilox cleaners and groups', role='check box')
    if 'checked' in switch.states():
        switch.click()
        wait_until(lambda: 'checked' not in switch.states(), 10, 'the pane unlinked')

    def space_under_switch():
        _, top, _, height = preferences.geometry()
        _, switch_top, _, switch_height = switch.extents()
        return top + height - (switch_top + switch_height)
    try:
        wait_until(lambda: space_under_switch() <= 48, 10, 'the window to follow the pane')
    except Exception:
        check(False, f'the window follows the unlinked pane: {space_under_switch()} px under '
                     f'the switch, window {preferences.geometry()}')
