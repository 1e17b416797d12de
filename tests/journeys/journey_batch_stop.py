#!/usr/bin/env python3
"""The batch window's Stop stops the engine's work, not only the window: a folder of large files
cleaned with Title Case into a sub-folder, Stop pressed once the first result is there. No file
is begun after it: the sub-folder keeps the results written by then, each whole, the originals
are untouched, and the results page says how many files were written, and which."""

import os

from batchwindow import add_folder, open_batch_window
from harness import check, check_equal, journey, wait_until

COUNT = 300
WORDS = 'some quiet words to clean\n' * 10000
CLEANED = 'Some Quiet Words to Clean\n' * 10000


def original(i):
    return f'note {i:03d}\n' + WORDS


@journey
def main(desktop):
    for i in range(COUNT):
        desktop.write_file(f'big/note{i:03d}.txt', original(i))
    folder = os.path.join(desktop.files, 'big')
    results = os.path.join(folder, 'cleaned')

    app, batch = open_batch_window(desktop)
    add_folder(desktop, app, batch, desktop.files, 'big')
    table = desktop.find(batch, role='table')
    wait_until(lambda: len(table.find_all(role='table cell', showing=False)) == 2 * COUNT, 20,
               f'the {COUNT} files in the list')
    desktop.beside(batch, 'Cleaner:', role='combo box').click()
    desktop.key('Escape')
    # A blank typed on a closed pop-up opens it: the first word is enough.
    desktop.type('Title')
    wait_until(lambda: desktop.beside(batch, 'Cleaner:', role='combo box').name == 'Title Case',
               5, 'Title Case to be the cleaner')
    tick = desktop.find(batch, 'Write the results into the folder:', 'check box')
    if 'checked' not in tick.states():
        tick.click()
        wait_until(lambda: 'checked' in tick.states(), 5, 'the destination to be ticked')
    desktop.beside(batch, 'Write the results into the folder:').click()
    desktop.key('ctrl+a')
    desktop.type('cleaned')

    desktop.find(batch, 'Clean Files', 'push button').click()
    wait_until(lambda: os.path.isdir(results) and os.listdir(results), 60, 'a first result')
    desktop.find(batch, 'Stop', 'push button').click()
    wait_until(lambda: desktop.find(batch, 'Clean Files', 'push button').enabled(), 60,
               'the run to end')

    written = sorted(os.listdir(results))
    check(0 < len(written) < COUNT, f'the run stopped part-way ({len(written)} files written)')
    for name in written:
        text = desktop.read_file(os.path.join(results, name))
        check(text.endswith(CLEANED) and len(text) == len(original(0)), f'{name} is whole')
    for i in range(COUNT):
        check_equal(desktop.read_file(os.path.join(folder, f'note{i:03d}.txt')), original(i),
                    f'the original note{i:03d}')
    report = [view.text() for view in desktop.find_all(batch, role='text', showing=False)]
    report = next((text for text in report if 'files cleaned.' in text), '')
    check(f'{len(written)} of {COUNT} files cleaned.' in report,
          f'the report counts the files: {report[:300]}')
    check('The batch stopped before its end' in report, 'the report says the run was stopped')
    for name in written:
        check(os.path.join(results, name) in report, f'the report names {name}')
