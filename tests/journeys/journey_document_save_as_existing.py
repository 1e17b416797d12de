#!/usr/bin/env python3
"""Save As writes the file the panel asked about: a name typed without an extension ("memo"
saved as Word 97 is memo.doc) or with another format's ("report.docx" saved as Word 97 is
report.doc, said first) replaces an existing file of the name it ends with only after the
question; Cancel keeps the file and the panel, and Replace writes it."""

import os
import re

from documents import answer, new_rich_document, read_bytes
from harness import check, check_equal, journey, wait_until

COMPOUND_FILE = b'\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1'


def type_in_save_panel(desktop, app, window, name):
    desktop.choose_menu(window, 'File/Save As\u2026')
    panel = app.window('Save As')
    kinds = desktop.find(panel, re.compile(r'.*\(\*\.\w+\)'), 'combo box')
    kinds.click()
    desktop.key('Escape')
    desktop.type('Word')
    wait_until(lambda: desktop.find_all(panel, re.compile(r'Word.*\(\*\.doc\)'),
                                        'combo box', limit=1), 5, 'Word to be the format')
    desktop.beside(panel, 'File name:', role='text').click()
    desktop.key('ctrl+a')
    desktop.type(os.path.join(desktop.files, name))
    desktop.key('Return')
    return panel


@journey
def main(desktop):
    memo = desktop.write_file('memo.doc', 'MEMO: must survive\n')
    report = desktop.write_file('report.doc', 'REPORT: must survive\n')
    app, window, view = new_rich_document(desktop)
    window.activate()
    view.click(at=(0.5, 0.5))
    desktop.type('words')
    wait_until(lambda: view.text() == 'words', 10, 'the typed words')

    # No extension: the panel asks about memo.doc; Cancel keeps it, and the panel.
    panel = type_in_save_panel(desktop, app, window, 'memo')
    answer(desktop, app, '\u201cmemo.doc\u201d already exists', 'Cancel')
    panel.activate()
    desktop.key('Escape')
    panel.wait_closed()
    check_equal(read_bytes(memo), b'MEMO: must survive\n', 'memo.doc after Cancel')

    # Another format's extension: said first, then the question about report.doc.
    panel = type_in_save_panel(desktop, app, window, 'report.docx')
    answer(desktop, app, 'The extension \u201c.docx\u201d is not the one', 'Use .doc')
    answer(desktop, app, '\u201creport.doc\u201d already exists', 'Cancel')
    panel.activate()
    desktop.key('Escape')
    panel.wait_closed()
    check_equal(read_bytes(report), b'REPORT: must survive\n', 'report.doc after Cancel')
    check(not os.path.exists(os.path.join(desktop.files, 'report.docx')),
          'a report.docx was written')

    # Replace writes the Word file.
    panel = type_in_save_panel(desktop, app, window, 'memo')
    answer(desktop, app, '\u201cmemo.doc\u201d already exists', 'Replace')
    panel.wait_closed()
    wait_until(lambda: read_bytes(memo).startswith(COMPOUND_FILE), 10, 'memo.doc as Word 97')
    check_equal(read_bytes(report), b'REPORT: must survive\n', 'report.doc')
