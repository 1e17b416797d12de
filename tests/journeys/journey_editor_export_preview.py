#!/usr/bin/env python3
"""A cleaner exported from the cleaner editor into a file; vermilox-preview shows it as text
with its name and its step, and vermilox-thumbnailer draws a picture of it."""

import os

from cleanereditor import add_step, new_cleaner
from harness import check, journey, read_png, wait_until

NAME = 'Tidy Export'


@journey
def main(desktop):
    _, window = new_cleaner(desktop, NAME)
    add_step(desktop, window, 'find & replace', 'Find & Replace')
    desktop.beside(window, 'Find:').click()
    desktop.type('colour')
    desktop.beside(window, 'Replace:').click()
    desktop.type('color')

    desktop.find(window, 'Export…', 'push button').click()
    target = os.path.join(desktop.files, 'Tidy.vxcleaner')
    panel = wait_until(lambda: desktop.active_window() if desktop.active_window_id() != window.id
                       else None, 10, 'the export panel')
    desktop.key('ctrl+a')
    desktop.type(target)
    desktop.key('Return')
    panel.wait_closed()
    exported = wait_until(lambda: [f for f in os.listdir(desktop.files) if f.startswith('Tidy')],
                          10, 'the exported file')
    path = os.path.join(desktop.files, exported[0])

    text = desktop.run('vermilox-preview', path).stdout
    print(f'{exported[0]}:\n{text}')
    for line in (f'* name: {NAME}', '- Find & Replace', '| find: colour', '| replace: color'):
        check(line in text, f'the preview shows {line!r}')

    picture = desktop.output_file('thumbnail.png')  # kept with the journey's output
    desktop.run('vermilox-thumbnailer', '-s', 256, path, picture)
    width, height, rows = read_png(picture)
    check(0 < max(width, height) <= 256, f'the thumbnail is {width}x{height}')
    colours = {pixel for row in rows for pixel in row}
    check(len(colours) > 2, 'the thumbnail shows more than a blank page')
