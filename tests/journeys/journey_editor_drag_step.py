#!/usr/bin/env python3
"""A step dragged from the cleaner editor's step source list into its step list is added."""
import re
from harness import journey, wait_until


@journey
def main(desktop):
    editor = desktop.start_program('vxcleanereditor')
    window = editor.window('Cleaner Editor')
    desktop.find(window, '+', 'push button').click()
    desktop.find(window, 'Untitled', 'table cell')
    search = desktop.find_all(window, role='text')[1]
    search.click()
    desktop.type('find & replace')
    source = desktop.find_all(window, role='table')[1]
    row = wait_until(lambda: (source.find_all(role='table cell') + [None, None])[1], 5, 'the row')
    # The step list: the area that says "Drag cleaner actions here".
    x, y, w, h = window.geometry()
    steps = desktop.find_all(window, role='split pane')[1]
    target = steps.point(0.5, 0.3)
    desktop.drag(row, target)
    wait_until(lambda: desktop.find_all(window, 'Find & Replace', 'label'), 10,
               'a Find & Replace step in the step list after the drag')
