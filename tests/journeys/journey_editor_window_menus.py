#!/usr/bin/env python3
"""The cleaner editor window opened from the application has the application's menus like
every other window: File with Close, Window and Help, with its own Edit and Cleaner menus
before Window. File ▸ Close closes it."""

from harness import check, journey


def menu_titles(desktop, window):
    bar = desktop.find(window, role='menu bar')
    return [item.name for item in bar.find_all(role='menu item')]


@journey
def main(desktop):
    app = desktop.start_program('vermilox7')
    workspace = app.window('Clipboard Workspace')
    desktop.choose_menu(workspace, 'Customize/Cleaner Editor…')
    editor = app.window('Cleaner Editor')
    titles = menu_titles(desktop, editor)
    for title in ('Vermilox', 'File', 'Edit', 'Cleaner', 'Window', 'Help'):
        check(title in titles, f'the editor\'s menu bar has {titles}, without {title!r}')
    check(titles.index('Cleaner') < titles.index('Window'),
          f'the editor\'s own menus come before Window: {titles}')
    desktop.choose_menu(editor, 'File/Close')
    editor.wait_closed()
