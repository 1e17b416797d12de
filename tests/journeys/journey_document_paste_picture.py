#!/usr/bin/env python3
"""A picture copied in an image editor (PNG data on the clipboard, nothing else) and pasted with
Ctrl+V into a new rich document comes in as a picture, a pixel a pixel; Save As keeps it, as
the picture file of an RTFD at that size and inside a Word 97 file. The Word file is kept as
pasted.doc in the journey's output folder, where the LibreOffice test
(wordexport_libreoffice.py pasted_picture) finds the picture in it."""

import os
import shutil

from documents import new_rich_document, png_bytes, read_bytes, save_as
from harness import check, check_equal, journey, wait_until

COMPOUND_FILE = b'\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1'


@journey
def main(desktop):
    picture = png_bytes(24, 16, (200, 30, 30))
    app, window, view = new_rich_document(desktop)

    desktop.set_clipboard(picture, target='image/png')
    window.activate()
    view.click(at=(0.3, 0.6))
    desktop.key('ctrl+v')
    wait_until(lambda: view.text() == '\ufffc', 10, 'the pasted picture as the text')

    # A text with a picture is proposed as RTFD first.
    save_as(desktop, app, window, os.path.join(desktop.files, 'pasted'))
    folder = os.path.join(desktop.files, 'pasted.rtfd')
    rtf = os.path.join(folder, 'TXT.rtf')
    wait_until(lambda: os.path.exists(rtf) and b'NeXTGraphic' in read_bytes(rtf), 10,
               'an RTFD folder whose text refers to a picture')
    files = sorted(name for name in os.listdir(folder) if name != 'TXT.rtf')
    check_equal(len(files), 1, f'the number of picture files in the RTFD ({files})')
    check_equal(read_bytes(os.path.join(folder, files[0])), picture, 'the picture file')
    # 24 by 16 pixels shown a pixel a pixel: 18 by 12 points, in twips.
    check(b'\\width360 \\height240' in read_bytes(rtf),
          f'the RTFD does not give the picture its size: {read_bytes(rtf)[:400]!r}')

    save_as(desktop, app, window, os.path.join(desktop.files, 'pasted'), 'Word')
    saved = os.path.join(desktop.files, 'pasted.doc')
    wait_until(lambda: os.path.exists(saved) and read_bytes(saved).startswith(COMPOUND_FILE), 10,
               'a Word 97 file (a compound file)')
    check(picture in read_bytes(saved), 'the Word file does not hold the picture')
    shutil.copyfile(saved, desktop.output_file('pasted.doc'))
