#!/usr/bin/env python3
"""A .docx a word processor saved with a footnote and a table opens with both: the note's text
where its mark stands and the table's cells, each a cell of a table of the window (laid out
side by side, not one under another); as the reading keeps all the file has, the window says
nothing was left out."""

import re

from documents import describe, document_window, ink_lines
from harness import check, journey


@journey
def main(desktop):
    path = desktop.copy_fixture('documents/table-note.docx')
    app = desktop.start_program('vermilox7', path)
    window, view = document_window(desktop, app, 'table-note.docx')
    text = view.text()
    check('Before the table A note about the table..' in text, f'the footnote is not in place: {text!r}')
    for cell in ('Name', 'Amount', 'Apples', '12', 'After the table.'):
        check(cell in text, f'{cell!r} is not in the window: {text!r}')

    # A table lays the cells of a row side by side: four lines of ink (the note's paragraph,
    # two rows, the last paragraph), where cells as paragraphs would make six.
    lines = ink_lines(desktop, view)
    check(len(lines) == 4, f'the window draws {len(lines)} lines, not 4: {describe(lines)}')
    top, bottom, left, right = lines[1]
    check(right - left > 3 * (bottom - top), f'the first row is not two cells wide: {describe(lines)}')

    notices = desktop.find_all(window, re.compile('Left out when opened: .*'), 'label')
    check(not notices, f'the window says {notices[0].name!r}' if notices else '')
