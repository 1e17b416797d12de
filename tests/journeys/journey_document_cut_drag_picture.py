#!/usr/bin/env python3
"""A picture goes with the text it is cut or dragged with inside a document: the whole text cut
and pasted back, then the line holding the picture dragged to the end of the text, keep it
drawn at its size (64 by 48 pixels); saved as Word 97 and opened again, it is still there at
that size."""

import os
import re

from documents import (document_window, new_rich_document, png_bytes, read_bytes, red_area,
                       red_box, save_as)
from harness import check, journey, wait_until

PICTURE = png_bytes(64, 48, (200, 30, 30))
TEXT = 'one \ufffc two\nthree'


@journey
def main(desktop):
    app, window, view = new_rich_document(desktop)
    window.activate()
    view.click(at=(0.5, 0.5))
    desktop.type('one ')
    desktop.set_clipboard(PICTURE, target='image/png')
    desktop.key('ctrl+v')
    wait_until(lambda: view.text() == 'one \ufffc', 10, 'the pasted picture after "one "')
    desktop.type(' two')
    desktop.key('Return')
    desktop.type('three')
    wait_until(lambda: view.text() == TEXT, 10, 'the text with its picture')

    desktop.key('ctrl+a', 'ctrl+x')
    wait_until(lambda: view.text() == '', 10, 'the text cut')
    desktop.key('ctrl+v')
    wait_until(lambda: view.text() == TEXT, 10, 'the cut text pasted back with its picture')
    wait_until(lambda: red_box(desktop, view) == (64, 48), 10,
               'the pasted picture drawn at 64 by 48 pixels')

    # The first line, selected, dragged by its picture below the end of the text.
    # (Where the picture is drawn is read before it is selected, which tints it.)
    x, y, w, h = wait_until(lambda: red_area(desktop, view), 10, 'the picture')
    desktop.key('ctrl+Home', 'shift+End')
    vx, vy, vw, vh = view.extents()
    desktop.drag((x + w // 2, y + h // 2), (vx + vw // 2, vy + vh * 9 // 10))
    # Smart copy and paste puts a space between the two words it joins.
    moved = '\nthree one \ufffc two'
    wait_until(lambda: view.text() == moved, 10, 'the line moved to the end with its picture')
    desktop.key('ctrl+End')
    wait_until(lambda: red_box(desktop, view) == (64, 48), 10,
               'the moved picture drawn at 64 by 48 pixels')

    save_as(desktop, app, window, os.path.join(desktop.files, 'moved'), 'Word')
    saved = os.path.join(desktop.files, 'moved.doc')
    wait_until(lambda: os.path.exists(saved) and PICTURE in read_bytes(saved), 10,
               'a Word file holding the picture')
    desktop.key('ctrl+w')
    window.wait_closed()
    desktop.start_program('vermilox7', saved)
    _, reopened = document_window(desktop, app, 'moved.doc')
    wait_until(lambda: '\ufffc' in reopened.text(), 10, 'the picture in the reopened text')
    check(reopened.text().replace('\n', '') == moved.replace('\n', ''),
          f'the reopened text: {reopened.text()!r}')
    wait_until(lambda: red_box(desktop, reopened) == (64, 48), 10,
               'the reopened picture drawn at 64 by 48 pixels')
