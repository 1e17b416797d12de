#!/usr/bin/env python3
"""A rich document with fonts, styles, colour, paragraph formats and a picture, saved with
Save As as a Word 97 Document: the file is a compound file holding a Word document, other
readers of Word files read its text, and the application opens it again with the same text.
The saved file is kept as saved.doc in the journey's output folder, where the LibreOffice test
(wordexport_libreoffice.py) checks what that reader keeps of its formatting."""

import os
import re
import shutil
import subprocess

from documents import document_window, read_bytes
from harness import check, check_equal, journey, wait_until

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'fixtures',
                       'documents', 'wordexport-source.rtf')
COMPOUND_FILE = b'\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1'


def words(text):
    return ' '.join(text.split())


@journey
def main(desktop):
    source = os.path.join(desktop.files, 'sample.rtf')
    shutil.copyfile(FIXTURE, source)
    app = desktop.start_program('vermilox7', source)
    window, view = document_window(desktop, app, 'sample.rtf')
    shown = view.text()

    desktop.choose_menu(window, 'File/Save As\u2026')
    panel = app.window('Save As')
    # The text holds a picture: the formats that keep it are offered, RTFD first.
    kinds = desktop.find(panel, re.compile(r'.*\(\*\.rtfd\)'), 'combo box')
    kinds.click()
    desktop.key('Escape')
    desktop.type('Word')
    wait_until(lambda: desktop.find_all(panel, re.compile(r'Word 97 Document \(\*\.doc\)'),
                                        'combo box', limit=1),
               5, 'Word 97 Document to be the format')
    desktop.beside(panel, 'File name:', role='text').click()
    saved = os.path.join(desktop.files, 'saved.doc')
    desktop.key('ctrl+a')
    desktop.type(os.path.join(desktop.files, 'saved'))
    desktop.key('Return')
    panel.wait_closed()
    wait_until(lambda: os.path.exists(saved) and read_bytes(saved).startswith(COMPOUND_FILE), 10,
               'a Word 97 file (a compound file) under the name chosen')
    wait_until(lambda: window.title() == 'saved.doc', 10, 'the window to show the new name')
    shutil.copyfile(saved, desktop.output_file('saved.doc'))

    kind = subprocess.run(['file', '-b', saved], capture_output=True, text=True).stdout
    check(re.search(r'(Composite Document File V2|CDFV2).*Word', kind),
          f'file does not call it a compound file with a Word document: {kind!r}')

    # Our own reader, in a window of its own: the text as shown before, the picture too.
    window.activate()
    desktop.key('ctrl+w')
    window.wait_closed()
    # A second start hands the file to the running application.
    desktop.start_program('vermilox7', saved)
    _, again = document_window(desktop, app, 'saved.doc')
    ours = again.text()
    # Word ends every paragraph with a mark, so the text's final line break is the last
    # paragraph's and reads back as no break, as it does from other writers' Word files.
    check_equal(ours.rstrip('\n'), shown.rstrip('\n'), 'the text of the Word file read again')

    # Other readers of Word files read the same text.
    readers = [r for r in ('antiword', 'catdoc') if shutil.which(r)]
    check(readers, 'neither antiword nor catdoc is installed (scripts/bootstrap installs both)')
    for reader in readers:
        theirs = subprocess.run([reader, saved], capture_output=True, text=True, check=True).stdout
        check_equal(words(theirs.replace('[pic]', '')), words(ours.replace('\ufffc', '')),
                    f'the text {reader} reads')
