#!/usr/bin/env python3
"""A picture pasted into a rich document goes with the text it is copied with: the paragraph
copied (Ctrl+A, Ctrl+C) and pasted at the end of the same document, into a second document and
into a Qt text box of another program keeps its picture, drawn at its size (64 by 48 pixels);
saved as RTFD and opened again, the second document still shows it at that size. The copied
RTF is kept as copied.rtf for the LibreOffice test."""

import os
import re
import subprocess

from documents import (document_window, new_rich_document, png_bytes, read_bytes, red_box,
                       save_as)
from harness import check, check_equal, journey, wait_until

PICTURE = png_bytes(64, 48, (200, 30, 30))
LINE = 'one \ufffc two'


def clipboard_type(desktop, target):
    return subprocess.run(['xclip', '-o', '-selection', 'clipboard', '-t', target],
                          capture_output=True, env=desktop.env, timeout=10).stdout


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
    wait_until(lambda: view.text() == LINE, 10, 'the line with its picture')

    # Copied whole and pasted at the end of the same text.
    desktop.key('ctrl+a', 'ctrl+c')
    wait_until(lambda: desktop.clipboard() == 'one  two', 10, 'the copied text on the clipboard')
    # What a word processor and a browser take: RTF with the picture inside, HTML with it as
    # data. The RTF is kept as copied.rtf in the output folder, where the LibreOffice test
    # (wordexport_libreoffice.py copied_picture) finds the picture in it.
    rtf = clipboard_type(desktop, 'text/rtf')
    check(b'\\pngblip' in rtf,
          f'the clipboard\'s RTF does not hold the picture: {rtf[:300]!r}')
    with open(desktop.output_file('copied.rtf'), 'wb') as f:
        f.write(rtf)
    check(b'src="data:image/png;base64,' in clipboard_type(desktop, 'text/html'),
          'the clipboard\'s HTML does not hold the picture as data')
    desktop.key('ctrl+End', 'Return', 'ctrl+v')
    wait_until(lambda: view.text() == LINE + '\n' + LINE, 10, 'the line pasted with its picture')

    # Into a Qt text box of another program: the picture at its size.
    peer = desktop.start_program('vxtargetwindow', '--rich', '', stdin=subprocess.PIPE)
    peer.window('Target')
    box = desktop.find(peer, role='text')
    box.click()
    desktop.key('ctrl+v')
    wait_until(lambda: '\ufffc' in box.text(), 10, 'the picture in the text box')
    wait_until(lambda: red_box(desktop, box) == (64, 48), 10,
               'the picture drawn at 64 by 48 pixels in the text box')

    # Into a second document, saved as RTFD and opened again.
    desktop.choose_menu(window, 'File/New Rich Text Document')
    second = app.window(re.compile(r'Untitled 2.*'))
    second_view = desktop.find(second, role='text')
    second.activate()
    second_view.click(at=(0.5, 0.5))
    desktop.key('ctrl+v')
    wait_until(lambda: second_view.text() == LINE, 10, 'the line pasted into the second document')
    save_as(desktop, app, second, os.path.join(desktop.files, 'copied'))
    folder = os.path.join(desktop.files, 'copied.rtfd')
    rtf = os.path.join(folder, 'TXT.rtf')
    wait_until(lambda: os.path.exists(rtf) and b'NeXTGraphic' in read_bytes(rtf), 10,
               'an RTFD folder whose text refers to a picture')
    pictures = [name for name in os.listdir(folder) if name != 'TXT.rtf']
    check_equal(len(pictures), 1, f'the picture files of the RTFD ({pictures})')
    check_equal(read_bytes(os.path.join(folder, pictures[0])), PICTURE, 'the picture file')
    # 64 by 48 pixels shown a pixel a pixel: 48 by 36 points, in twips.
    check(b'\\width960 \\height720' in read_bytes(rtf),
          f'the RTFD does not give the picture its size: {read_bytes(rtf)[:400]!r}')
    desktop.key('ctrl+w')
    second.wait_closed()

    desktop.start_program('vermilox7', folder)
    reopened, reopened_view = document_window(desktop, app, 'copied.rtfd', LINE)
    wait_until(lambda: red_box(desktop, reopened_view) == (64, 48), 10,
               'the reopened picture drawn at 64 by 48 pixels')
