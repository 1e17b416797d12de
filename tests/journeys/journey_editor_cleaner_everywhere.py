#!/usr/bin/env python3
"""A cleaner built in the cleaner editor (a regular-expression find and replace, the UPPERCASE
cleaner, Trim Lines) and named there cleans the same text to the same result through
textapply, through the scripting CleanText call on the session bus, and through VermiloxMenu
--apply in the field of another application."""

import ast
import re

from harness import check_equal, journey, wait_until

NAME = 'Phone Shout'
# One line, so that the field of the other application holds it as it is.
TEXT = '  call 555-1234 now, or 555-9876   '
CLEANED = 'CALL TEL:555.1234 NOW, OR TEL:555.9876'


def add_step(desktop, window, search, query, title, row=1):
    """Adds a step of the source list by a double-click on its row, once the list shows only
    the rows for `query` (row 0 is the first group's heading), and waits for its box, whose
    title starts with `title`, in the cleaner. The rows have no accessible names: the title
    tells whether the right row was taken."""
    title = re.compile(re.escape(title) + '.*')
    before = len(desktop.find_all(window, title, 'label'))
    search.click()
    desktop.key('ctrl+a')
    desktop.type(query)
    table = desktop.find_all(window, role='table')[1]
    cell = wait_until(lambda: (table.find_all(role='table cell') + [None] * (row + 1))[row], 5,
                      f'the source list to show {query!r}')
    cell.click(double=True)
    wait_until(lambda: len(desktop.find_all(window, title, 'label')) > before, 5,
               f'a {title.pattern!r} step in the cleaner')


@journey
def main(desktop):
    editor = desktop.start_program('vxcleanereditor')
    window = editor.window('Cleaner Editor')
    desktop.find(window, '+', 'push button').click()
    desktop.find(window, 'Untitled', 'table cell').click(double=True)
    desktop.key('ctrl+a')
    desktop.type(NAME)
    desktop.key('Return')
    desktop.find(window, NAME, 'table cell')

    search = desktop.find_all(window, role='text')[1]  # the step source list's search field
    add_step(desktop, window, search, 'find & replace', 'Find & Replace')
    mode = desktop.find(window, 'Text', 'combo box')
    mode.click()
    desktop.find(mode, 'Regular Expression', 'list item').click()
    desktop.beside(window, 'Find:').click()
    desktop.type(r'(\d{3})-(\d{4})')
    desktop.beside(window, 'Replace:').click()
    desktop.type('tel:$1.$2')
    add_step(desktop, window, search, 'uppercase', 'Apply Cleaner')
    add_step(desktop, window, search, 'trim', 'Apply Cleaner: Trim Lines', row=3)
    window.close()
    editor.wait_exit()

    by_tool = desktop.run('textapply', '--cleaner', NAME, input=TEXT).stdout
    check_equal(by_tool, CLEANED, 'the text textapply cleaned')

    reply = desktop.run('gdbus', 'call', '--session', '--dest', 'com.quillfen.vermilox7',
                        '--object-path', '/com/quillfen/vermilox7/Scripting', '--method',
                        'com.quillfen.vermilox7.Scripting.CleanText', TEXT, NAME).stdout
    check_equal(ast.literal_eval(reply)[0], CLEANED, 'the CleanText answer')

    peer, field = desktop.start_peer(TEXT)
    field.click()
    desktop.key('ctrl+a')
    desktop.start_program('VermiloxMenu', '--apply', NAME)
    wait_until(lambda: field.text() == CLEANED, 15, 'the field to hold the cleaned text')
