#!/usr/bin/env python3
"""The workspace's menus on a fresh profile offer nothing of another platform's store: no App
Store or rating items. Help ▸ User Manual hands the suite's manual, a PDF of several pages, to
the desktop's application for PDF (here a recorder the journey makes the default)."""

import os
import re

from harness import check, journey, wait_until

STORE_ITEMS = re.compile(r'.*(App Store|Rate on|iUseThis|MacUpdate).*')


def install_pdf_recorder(desktop):
    """A desktop application, default for PDF in this session's XDG folders, that writes down
    the file it was asked to open; the path of that note."""
    note = os.path.join(desktop.scratch, 'opened-pdf.txt')
    program = os.path.join(desktop.scratch, 'record-pdf')
    with open(program, 'w') as f:
        f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" > "{note}.part" && mv "{note}.part" "{note}"\n')
    os.chmod(program, 0o755)
    applications = os.path.join(desktop.env['XDG_DATA_HOME'], 'applications')
    os.makedirs(applications, exist_ok=True)
    with open(os.path.join(applications, 'vxpdfrecorder.desktop'), 'w') as f:
        f.write('[Desktop Entry]\nType=Application\nName=PDF Recorder\n'
                f'Exec={program} %f\nMimeType=application/pdf;\nNoDisplay=true\n')
    with open(os.path.join(desktop.env['XDG_CONFIG_HOME'], 'mimeapps.list'), 'w') as f:
        f.write('[Default Applications]\napplication/pdf=vxpdfrecorder.desktop\n')
    return note


def menu_of(desktop, window, title):
    """The item names of a menu of the window's menu bar; the menu is closed again."""
    window.activate()
    bar = desktop.find(window, role='menu bar')
    desktop.find(bar, title, role='menu item').click()
    names = desktop.menu_items()
    desktop.key('Escape')
    return names


@journey
def main(desktop):
    note = install_pdf_recorder(desktop)
    app = desktop.start_program('vermilox7')
    workspace = app.window('Clipboard Workspace')

    for menu, known in (('Vermilox', 'Preferences…'), ('Help', 'User Manual')):
        names = menu_of(desktop, workspace, menu)
        check(known in names, f'the {menu} menu shows {names}, without {known!r}')
        store = [name for name in names if STORE_ITEMS.fullmatch(name)]
        check(not store, f'the {menu} menu offers {store}')

    desktop.choose_menu(workspace, 'Help/User Manual')
    wait_until(lambda: os.path.exists(note), 15, 'the PDF application to be asked to open the manual')
    with open(note) as f:
        opened = f.read().strip()
    check(opened.endswith('.pdf') and os.path.isfile(opened), f'the application got {opened!r}')
    with open(opened, 'rb') as f:
        data = f.read()
    check(data.startswith(b'%PDF-'), f'{opened} is not a PDF')
    pages = len(re.findall(rb'/Type\s*/Page(?![s\w])', data))
    check(pages >= 3, f'the manual has {pages} pages')
