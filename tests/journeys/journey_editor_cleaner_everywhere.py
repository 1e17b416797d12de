#!/usr/bin/env python3
"""A cleaner built in the cleaner editor (a regular-expression find and replace, the UPPERCASE
cleaner, Trim Lines) and named there cleans the same text to the same result through
textapply, through the scripting CleanText call on the session bus, and through VermiloxMenu
--apply in the field of another application."""

import ast

from cleanereditor import add_step, new_cleaner
from harness import check_equal, journey, wait_until

NAME = 'Phone Shout'
# One line, so that the field of the other application holds it as it is.
TEXT = '  call 555-1234 now, or 555-9876   '
CLEANED = 'CALL TEL:555.1234 NOW, OR TEL:555.9876'


@journey
def main(desktop):
    editor, window = new_cleaner(desktop, NAME)
    add_step(desktop, window, 'find & replace', 'Find & Replace')
    mode = desktop.find(window, 'Text', 'combo box')
    mode.click()
    desktop.find(mode, 'Regular Expression', 'list item').click()
    desktop.beside(window, 'Find:').click()
    desktop.type(r'(\d{3})-(\d{4})')
    desktop.beside(window, 'Replace:').click()
    desktop.type('tel:$1.$2')
    add_step(desktop, window, 'uppercase', 'Apply Cleaner')
    add_step(desktop, window, 'trim', 'Apply Cleaner: Trim Lines', row=3)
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
