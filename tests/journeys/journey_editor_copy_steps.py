#!/usr/bin/env python3
"""Two steps selected in the cleaner editor: Copy as Text from the context menu of a selected
step puts their rendering as text on the clipboard, Copy as Image from the editor's Edit menu a
picture of the two boxes stacked."""

import subprocess

from cleanereditor import add_find_replace, add_step, new_cleaner
from harness import Widget, check, check_equal, journey, read_png, wait_until

# The two steps as the cleaner formatter renders them: a step's title, its parameters in
# words, an empty line after each step and one more at the end.
TEXT = ('- Find & Replace\n| type: textual\n| options: contains\n| find: cat\n| replace: dog\n\n'
        '- Apply Cleaner: UPPERCASE\n\n\n')


def clipboard_image(desktop):
    """The PNG image on the clipboard, written to the output folder; None while there is none."""
    out = subprocess.run(['xclip', '-o', '-selection', 'clipboard', '-t', 'image/png'],
                         capture_output=True, env=desktop.env, timeout=10).stdout
    if not out.startswith(b'\x89PNG'):
        return None
    path = desktop.output_file('copied-steps.png')
    with open(path, 'wb') as f:
        f.write(out)
    return path


@journey
def main(desktop):
    editor, window = new_cleaner(desktop, 'Copied')
    add_find_replace(desktop, window, 'cat', 'dog')
    add_step(desktop, window, 'uppercase', 'Apply Cleaner')

    first = desktop.find(window, 'Find & Replace', 'label')
    second = desktop.find(window, 'Apply Cleaner: UPPERCASE', 'label')
    first.click()
    second.click(hold='shift')
    # The right button on a selected step keeps the selection for the menu's commands.
    first.context_menu()
    desktop.find_in_menus('Copy as Text').click()
    wait_until(lambda: desktop.clipboard() == TEXT, 5, 'the two steps as text on the clipboard')

    desktop.choose_menu(window, 'Edit/Copy as Image')
    path = wait_until(lambda: clipboard_image(desktop), 5, 'an image on the clipboard')
    width, height, rows = read_png(path)
    # The boxes one under the other, each 2 pixels from the next, as wide as the last.
    boxes = [Widget(desktop, label.acc.get_parent()).extents() for label in (first, second)]
    check_equal((width, height), (boxes[1][2], sum(box[3] + 2 for box in boxes)),
                'the size of the image')
    colours = {pixel for row in rows[::4] for pixel in row[::4]}
    check(len(colours) > 20, f'the image shows the boxes (it has {len(colours)} colours)')
