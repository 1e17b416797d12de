#!/usr/bin/env python3
"""Ctrl+J in the clipboard workspace's text moves the focus to the search field of the sidebar's
open tab (the cleaner list, Find, the regular-expression builder), and what is typed next goes
there."""

from harness import check, check_equal, journey, wait_until

TEXT = 'the text of the clipboard\n'
TABS = [  # the key that opens the tab (None: open at start), what to type into its field
    (None, 'upper'),
    ('ctrl+alt+2', 'clip'),
    ('ctrl+alt+3', 'te.t'),
]


@journey
def main(desktop):
    desktop.set_clipboard(TEXT)
    app = desktop.start_program('vermilox7')
    workspace = app.window('Clipboard Workspace')
    view = desktop.find(workspace, role='text')
    wait_until(lambda: view.text() == TEXT, 10, 'the workspace to show the clipboard')
    workspace.activate()

    for key, typed in TABS:
        if key:
            desktop.key(key)
            desktop.find(workspace, 'Find All', 'push button')  # a search tab, not the list
        view.click()
        wait_until(lambda: 'focused' in view.states(), 5, 'the focus in the workspace text')
        desktop.key('ctrl+j')
        right_of_text = sum(view.extents()[::2])  # the sidebar's width follows its tab

        def search_field():
            for field in desktop.find_all(workspace, role='text'):
                if 'focused' in field.states() and field.extents()[0] >= right_of_text:
                    return field
            return None
        field = wait_until(search_field, 5, f'Ctrl+J to focus the search field ({key or "at start"})')
        check('focused' not in view.states(), 'the text no longer has the focus')
        desktop.key('ctrl+a')
        desktop.type(typed)
        wait_until(lambda: field.text() == typed, 5, f'{typed!r} typed into the search field')
    check_equal(view.text(), TEXT, 'the workspace text, untouched by the typing')
