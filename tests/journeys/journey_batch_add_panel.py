#!/usr/bin/env python3
"""The batch window's Add panel as every file panel works: a folder typed and Return opens it
(nothing is added yet), two of its files are picked with the mouse and added; the list holds
those two alone. The application's keys work in the window (Ctrl+, opens the preferences) and
Ctrl+W closes it, as in every window of the suite."""

import os
import re

from batchwindow import open_add_panel, open_batch_window
from harness import check_equal, journey, wait_until


@journey
def main(desktop):
    for name in ('a.txt', 'b.txt', 'c.txt', 'sub/d.txt'):
        desktop.write_file(f'notes/{name}', f'text of {name}\n')
    folder = os.path.join(desktop.files, 'notes')

    app, batch = open_batch_window(desktop)
    panel = open_add_panel(desktop, app, batch)
    desktop.type(folder)
    desktop.key('Return')
    first = desktop.find(panel, 'a.txt')
    check_equal(panel.exists(), True, 'the panel after Return on a folder')
    table = desktop.find(batch, role='table')
    check_equal(len(table.find_all(role='table cell', showing=False)), 0, 'the files listed so far')

    first.click()
    desktop.find(panel, 'c.txt').click(hold='ctrl')
    desktop.find(panel, 'Add Files', 'push button').click()
    panel.wait_closed()
    wait_until(lambda: len(table.find_all(role='table cell', showing=False)) == 4, 10,
               'two files in the list')
    names = sorted(cell.name for cell in table.find_all(role='table cell', showing=False))
    check_equal(names, sorted(['a.txt', 'c.txt', folder, folder]), 'the files and their folder')

    # The application's keys work here as in its other windows; Ctrl+W closes this one.
    batch.activate()
    desktop.key('ctrl+comma')
    prefs = app.window(re.compile('.* Preferences'))
    prefs.activate()
    desktop.key('Escape')
    prefs.wait_closed()
    batch.activate()
    desktop.key('ctrl+w')
    batch.wait_closed()
