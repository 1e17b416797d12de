#!/usr/bin/env python3
"""Pictures dropped from other programs come into a rich document as pictures, not as their
addresses: a picture file dragged as a file manager drags it (text/uri-list, by XDND), and HTML
dragged from a browser that shows a local picture file. Save As proposes RTFD, and the RTFD
holds both picture files."""

import os

from documents import new_rich_document, png_bytes, read_bytes, save_as
from harness import check, check_equal, journey, wait_until


@journey
def main(desktop):
    red, blue = png_bytes(24, 16, (200, 30, 30)), png_bytes(20, 10, (30, 30, 200))
    red_path, blue_path = (os.path.join(desktop.files, name) for name in ('red.png', 'blue.png'))
    for path, data in ((red_path, red), (blue_path, blue)):
        with open(path, 'wb') as f:
            f.write(data)
    app, window, view = new_rich_document(desktop)
    area = desktop.work_area()

    def drop(urls=(), html=None):
        source, label = desktop.start_drag_source(urls=urls, html=html)
        # In a corner of the screen, clear of the middle of the document's text.
        source_window = desktop.window('Drag Source', pid=source.process.pid)
        source_window.move(area[0], area[1])
        source_window.activate()
        before = view.text().count('\ufffc')
        desktop.drag(label, view.point(0.5, 0.7))
        wait_until(lambda: view.text().count('\ufffc') == before + 1, 10,
                   f'the dropped picture in the text (it shows {view.text()!r})')
        source.process.terminate()
        source.process.wait(10)

    drop(urls=['file://' + red_path])
    drop(html=f'<p>A page showing <img src="file://{blue_path}"></p>')
    shown = view.text()
    check('file:' not in shown and 'png' not in shown,
          f'the text shows an address instead of a picture: {shown!r}')

    save_as(desktop, app, window, os.path.join(desktop.files, 'dropped'))
    folder = os.path.join(desktop.files, 'dropped.rtfd')
    rtf = os.path.join(folder, 'TXT.rtf')
    wait_until(lambda: os.path.exists(rtf) and read_bytes(rtf).count(b'NeXTGraphic') == 2, 10,
               'an RTFD folder whose text refers to two pictures')
    kept = sorted(read_bytes(os.path.join(folder, name)) for name in os.listdir(folder)
                  if name != 'TXT.rtf')
    check_equal(kept, sorted([red, blue]), 'the picture files of the RTFD')
