#!/usr/bin/env python3
"""The batch window as it opens keeps the originals: a folder cleaned with its default settings
(a text added to the names, no folder) leaves every original byte for byte and puts
`name-clean.ext` with the cleaned text beside each. With neither option the window asks before
it replaces the originals, and Cancel leaves every file as it was. Its Add panel takes several
files at once, chosen by Ctrl+click."""

import os
import re

from batchwindow import add_folder, open_add_panel, open_batch_window
from harness import check, check_equal, journey, wait_until

NAMES = ['alpha.txt', 'beta.txt', 'gamma.txt']


def original(name):
    return f'{name}: quiet  words\non two lines\n'


def rows(table):
    return len(table.find_all(role='table cell', showing=False)) // 2


@journey
def main(desktop):
    for name in NAMES:
        desktop.write_file(f'notes/{name}', original(name))
    folder = os.path.join(desktop.files, 'notes')
    before = {name: open(os.path.join(folder, name), 'rb').read() for name in NAMES}

    app, batch = open_batch_window(desktop)
    table = desktop.find(batch, role='table')

    # A folder, chosen in the folder above it (typed, and opened with Return) and added.
    add_folder(desktop, app, batch, desktop.files, 'notes')
    wait_until(lambda: rows(table) == len(NAMES), 10, 'the folder\'s three files in the list')

    # Two files of it, Ctrl+clicked in the panel, which opens where the last files came from.
    desktop.find(batch, 'Clear', 'push button').click()
    wait_until(lambda: rows(table) == 0, 5, 'an empty list')
    panel = open_add_panel(desktop, app, batch)
    dialog = panel.accessible()
    desktop.find(dialog, 'alpha.txt').click()
    desktop.find(dialog, 'gamma.txt').click(hold='ctrl')
    desktop.find(dialog, 'Add Files', 'push button').click()
    panel.wait_closed()
    wait_until(lambda: rows(table) == 2, 10, 'the two chosen files in the list')
    names = sorted(cell.name for cell in table.find_all(role='table cell', showing=False)
                   if cell.name.endswith('.txt'))
    check_equal(names, ['alpha.txt', 'gamma.txt'], 'the files the list holds')

    # The whole folder with the settings the window opens with.
    desktop.find(batch, 'Clear', 'push button').click()
    add_folder(desktop, app, batch, desktop.files, 'notes')
    wait_until(lambda: rows(table) == len(NAMES), 10, 'the folder in the list again')
    desktop.beside(batch, 'Cleaner:', role='combo box').click()
    desktop.key('Escape')
    desktop.type('UPPERCASE')
    wait_until(lambda: desktop.beside(batch, 'Cleaner:', role='combo box').name == 'UPPERCASE',
               5, 'UPPERCASE to be the cleaner')
    tick = desktop.find(batch, 'Add text to the name:', 'check box')
    check('checked' in tick.states(), 'the window opens adding a text to the names')
    check('checked' not in desktop.find(batch, 'Write the results into the folder:',
                                        'check box').states(),
          'the window opens without a destination folder')
    desktop.find(batch, 'Clean Files', 'push button').click()

    expected = sorted(NAMES + [n.replace('.txt', '-clean.txt') for n in NAMES])
    wait_until(lambda: sorted(os.listdir(folder)) == expected, 20,
               f'the cleaned copies beside the originals (the folder holds {os.listdir(folder)})')
    for name in NAMES:
        with open(os.path.join(folder, name), 'rb') as f:
            check_equal(f.read(), before[name], f'the original {name}')
        check_equal(desktop.read_file(os.path.join(folder, name.replace('.txt', '-clean.txt'))),
                    original(name).upper(), f'the cleaned copy of {name}')
    cleaned = {name: open(os.path.join(folder, name), 'rb').read() for name in expected}

    # Neither option: the originals would be replaced, which is asked first; Cancel.
    tick = desktop.find(batch, 'Add text to the name:', 'check box')
    tick.click()
    wait_until(lambda: 'checked' not in tick.states(), 5, 'the name option to be unticked')
    desktop.find(batch, 'Clean Files', 'push button').click()
    desktop.find(app, re.compile(r'Replace the 3 original files\?'), timeout=10)
    desktop.find(app, 'Cancel', 'push button').click()
    wait_until(lambda: not desktop.find_all(app, 'Cancel', 'push button'), 10,
               'the question to go away')
    check_equal(sorted(os.listdir(folder)), expected, 'the files of the folder')
    for name in expected:
        with open(os.path.join(folder, name), 'rb') as f:
            check_equal(f.read(), cleaned[name], f'{name} after Cancel')
