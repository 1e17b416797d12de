#!/usr/bin/env python3
"""Choosing other line endings is a change like any other: the window shows it edited, Undo
takes it back to the file as saved and Redo brings it again, closing it asks to save, Save
writes the file with the new breaks, and Don't Save leaves the file as it was."""

import os

from documents import answer, document_window, edited, read_bytes
from harness import check, check_equal, journey, wait_until

TEXT = 'first line\nsecond line\n'
ASK = 'Do you want to save the changes'


@journey
def main(desktop):
    saved = desktop.write_file('saved.txt', TEXT)
    kept = desktop.write_file('kept.txt', TEXT)
    app = desktop.start_program('vermilox7', saved, kept)

    for path, choice, button, expected in (
            (saved, 'Win (CRLF)', 'Save', b'first line\r\nsecond line\r\n'),
            (kept, 'Mac (CR)', 'Don\u2019t Save', TEXT.encode())):
        name = os.path.basename(path)
        window, _ = document_window(desktop, app, name, TEXT)
        check(not edited(window), f'{name} is shown edited before any change')
        desktop.choose_menu(window, f'Format/Line Endings/{choice}')
        wait_until(lambda: edited(window), 10, f'{name} to show as edited after {choice}')
        # The choice is a step of the undo history like a typed one.
        desktop.key('ctrl+z')
        wait_until(lambda: not edited(window), 10, f'Undo to take back {choice} in {name}')
        desktop.key('ctrl+shift+z')
        wait_until(lambda: edited(window), 10, f'Redo to bring back {choice} in {name}')
        window.close()
        answer(desktop, app, ASK, button)
        window.wait_closed()
        check_equal(read_bytes(path), expected, f'the bytes of {name} after {button}')
