#!/usr/bin/env python3
"""A Word file with a header, which the reader leaves out, is never saved over: edited and
saved with Ctrl+S, it says what would be lost; Cancel keeps the file's bytes and the window
edited, and Save As writes the text under the new name the user chose, the Word file still
untouched."""

import os

from documents import answer, document_window, edited, read_bytes
from harness import check, check_equal, journey, wait_until

LOSES = 'can\u2019t be saved in place without losing content'


@journey
def main(desktop):
    path = desktop.copy_fixture('documents/header.doc')
    original = read_bytes(path)
    app = desktop.start_program('vermilox7', path)
    window, view = document_window(desktop, app, 'header.doc')
    window.activate()
    desktop.key('ctrl+Home')
    desktop.type('Edited ')
    wait_until(lambda: view.text().startswith('Edited '), 10, 'the typed words')

    desktop.key('ctrl+s')
    answer(desktop, app, LOSES, 'Cancel')
    check_equal(read_bytes(path), original, 'the Word file after Cancel')
    check(edited(window), 'the window no longer shows its unsaved changes after Cancel')

    window.activate()
    desktop.key('ctrl+s')
    answer(desktop, app, LOSES, 'Save As\u2026')
    panel = app.window('Save As')
    copy = os.path.join(desktop.files, 'edited.rtf')
    desktop.key('ctrl+a')
    desktop.type(copy)
    desktop.key('Return')
    panel.wait_closed()
    wait_until(lambda: os.path.exists(copy) and b'Edited ' in read_bytes(copy), 10,
               'the text saved under the new name')
    check(read_bytes(copy).startswith(b'{\\rtf'), 'the new file is not Rich Text')
    check_equal(read_bytes(path), original, 'the Word file after Save As')
    wait_until(lambda: window.title() == 'edited.rtf', 10, 'the window to show the new name')
