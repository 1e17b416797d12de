"""What journeys through the cleaner editor (vxcleanereditor) share: a new cleaner, named, and
steps added from the step source list."""

import re

from harness import wait_until


def new_cleaner(desktop, name):
    """Starts the editor, adds a cleaner with the "+" button and names it in the list; the
    editor's Program and window."""
    editor = desktop.start_program('vxcleanereditor')
    window = editor.window('Cleaner Editor')
    add_cleaner(desktop, window, name)
    return editor, window


def add_cleaner(desktop, window, name):
    """Adds a cleaner with the "+" button of the editor's cleaner list and names it there."""
    desktop.find(window, '+', 'push button').click()
    rename_cleaner(desktop, window, 'Untitled', name)


def rename_cleaner(desktop, window, old, new):
    """Renames a cleaner in place in the cleaner list (a double-click on its row)."""
    cleaners = desktop.find_all(window, role='table')[0]
    desktop.find(cleaners, old, 'table cell').click(double=True)
    desktop.key('ctrl+a')
    desktop.type(new)
    desktop.key('Return')
    desktop.find(cleaners, new, 'table cell')


def add_step(desktop, window, query, title, row=1):
    """Adds a step of the source list by a double-click on its row, once the list shows the
    rows for `query`, and waits for its box, whose title starts with `title`, in the cleaner.
    `row` is the row's place (row 0 is the first group's heading) or the name it shows."""
    title = re.compile(re.escape(title) + '.*')
    before = len(desktop.find_all(window, title, 'label'))
    search = desktop.find_all(window, role='text')[1]  # the source list's search field
    search.click()
    desktop.key('ctrl+a')
    desktop.type(query)
    table = desktop.find_all(window, role='table')[1]
    if isinstance(row, str):
        cell = wait_until(lambda: (table.find_all(row, 'table cell') + [None])[0], 5,
                          f'the source list to show {row!r} for {query!r}')
    else:
        cell = wait_until(lambda: (table.find_all(role='table cell') + [None] * (row + 1))[row],
                          5, f'the source list to show {query!r}')
    cell.click(double=True)
    wait_until(lambda: len(desktop.find_all(window, title, 'label')) > before, 5,
               f'a {title.pattern!r} step in the cleaner')


def add_find_replace(desktop, window, find, replace):
    """Adds a textual Find & Replace step, the cleaner's only one, and fills in its fields."""
    add_step(desktop, window, 'find & replace', 'Find & Replace')
    desktop.beside(window, 'Find:').click()
    desktop.type(find)
    desktop.beside(window, 'Replace:').click()
    desktop.type(replace)
