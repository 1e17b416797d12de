#!/usr/bin/env python3
"""The word count of a document window is off at first; Format ▸ Show Word Count shows it in
the status bar, where it follows typing and the selection, and the same command hides it
again and brings it back."""

import re

from documents import document_window
from harness import check, journey, wait_until

COUNT = re.compile(r'Lines: .*')


@journey
def main(desktop):
    path = desktop.write_file('count.txt', 'one two three\nfour five')
    app = desktop.start_program('vermilox7', path)
    window, _ = document_window(desktop, app, 'count.txt', 'one two three\nfour five')
    status = desktop.find(window, role='status bar')
    shown = lambda: [label.name for label in status.find_all(COUNT, 'label')]
    check(not shown(), f'a new window shows no word count, but shows {shown()}')

    def toggle(expected):
        desktop.choose_menu(window, 'Format/Show Word Count')
        wait_until(lambda: shown() == expected, 10, f'the word count to show {expected}')

    toggle(['Lines: 2   Words: 5   Characters: 23'])
    window.activate()
    desktop.key('ctrl+End')
    desktop.type(' six')
    wait_until(lambda: shown() == ['Lines: 2   Words: 6   Characters: 27'], 10,
               'the word count to follow typing')
    desktop.key('ctrl+Home', 'shift+End')
    wait_until(lambda: shown() and shown()[0].startswith('Lines: 1   Words: 3   Characters: 13'),
               10, 'the word count of the selection')
    toggle([])
    desktop.key('ctrl+End')
    toggle(['Lines: 2   Words: 6   Characters: 27'])
