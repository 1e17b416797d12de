#!/usr/bin/env python3
"""A document opened from the command line: two of its lines cleaned to UPPERCASE, that undone,
their extra spaces removed instead, saved and quit; the file holds exactly that text, and
opening it again shows it."""

from harness import check_equal, journey, wait_until

ORIGINAL = 'first   line  of    text\nsecond  line   here\nthird   line   stays  as  it  is\n'
CLEANED = 'first line of text\nsecond line here\nthird   line   stays  as  it  is\n'


@journey
def main(desktop):
    path = desktop.write_file('notes.txt', ORIGINAL)
    app = desktop.start_program('vermilox7', path)
    window = app.window('notes.txt')
    view = desktop.find(window, role='text')
    wait_until(lambda: view.text() == ORIGINAL, 10, 'the document to show the file')

    # The first two lines, selected from the keyboard.
    window.activate()
    desktop.key('ctrl+Home', 'shift+Down', 'shift+Down')
    desktop.choose_menu(window, 'Clean/UPPERCASE')
    upper = ORIGINAL.split('\n')
    expected = '\n'.join([upper[0].upper(), upper[1].upper()] + upper[2:])
    wait_until(lambda: view.text() == expected, 10, 'the two lines in upper case')

    desktop.key('ctrl+z')
    wait_until(lambda: view.text() == ORIGINAL, 10, 'Undo to bring the text back')

    desktop.key('ctrl+Home', 'shift+Down', 'shift+Down')
    desktop.choose_menu(window, 'Clean/Remove Extra Spaces')
    wait_until(lambda: view.text() == CLEANED, 10, 'the two lines without extra spaces')

    desktop.key('ctrl+s')
    wait_until(lambda: desktop.read_file(path) == CLEANED, 10, 'the file to be saved')
    window.activate()
    desktop.key('ctrl+q')
    app.wait_exit()
    check_equal(desktop.read_file(path), CLEANED, 'the saved file')

    again = desktop.start_program('vermilox7', path)
    window = again.window('notes.txt')
    view = desktop.find(window, role='text')
    wait_until(lambda: view.text() == CLEANED, 10, 'the reopened document to show the cleaned text')
    window.activate()
    desktop.key('ctrl+q')
    again.wait_exit()
