#!/usr/bin/env python3
"""The batch window: the twenty text files of a folder, added through its Add panel (the folder
above typed and opened with Return, the folder chosen in it and added with the panel's button),
cleaned with UPPERCASE into a sub-folder with a suffix on their names; all twenty are there and
right, and the originals are untouched."""

import os

from batchwindow import add_folder, open_batch_window
from harness import check_equal, journey, wait_until

COUNT = 20
SUFFIX = '-done'


def original(i):
    return f'Note {i:02d}: quiet words\non two lines\n'


def set_option(desktop, window, box, text):
    """Ticks the check box and fills the field beside it."""
    tick = desktop.find(window, box, 'check box')
    if 'checked' not in tick.states():
        tick.click()
        wait_until(lambda: 'checked' in tick.states(), 5, f'{box!r} to be ticked')
    desktop.beside(window, box).click()
    desktop.key('ctrl+a')
    desktop.type(text)


@journey
def main(desktop):
    for i in range(COUNT):
        desktop.write_file(f'notes/note{i:02d}.txt', original(i))
    folder = os.path.join(desktop.files, 'notes')

    app, batch = open_batch_window(desktop)
    add_folder(desktop, app, batch, desktop.files, 'notes')
    table = desktop.find(batch, role='table')
    wait_until(lambda: len(table.find_all(role='table cell', showing=False)) == 2 * COUNT, 10,
               f'the {COUNT} files in the list')

    # Keys typed on a closed pop-up choose the item they start.
    desktop.beside(batch, 'Cleaner:', role='combo box').click()
    desktop.key('Escape')
    desktop.type('UPPERCASE')
    wait_until(lambda: desktop.beside(batch, 'Cleaner:', role='combo box').name == 'UPPERCASE',
               5, 'UPPERCASE to be the cleaner')
    set_option(desktop, batch, 'Add text to the name:', SUFFIX)
    set_option(desktop, batch, 'Write the results into the folder:', 'cleaned')
    desktop.find(batch, 'Clean Files', 'push button').click()

    results = os.path.join(folder, 'cleaned')
    expected = sorted(f'note{i:02d}{SUFFIX}.txt' for i in range(COUNT))
    wait_until(lambda: os.path.isdir(results) and sorted(os.listdir(results)) == expected, 20,
               f'{COUNT} cleaned files in {results}')
    for i in range(COUNT):
        name = f'note{i:02d}'
        check_equal(desktop.read_file(os.path.join(results, f'{name}{SUFFIX}.txt')),
                    original(i).upper(), f'the cleaned {name}')
        check_equal(desktop.read_file(os.path.join(folder, f'{name}.txt')), original(i),
                    f'the original {name}')
