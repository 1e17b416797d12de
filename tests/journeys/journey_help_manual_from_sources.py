#!/usr/bin/env python3
"""Help ▸ User Manual works when the program runs as `scripts/run` starts it, with its
resources taken from the sources (VERMILOX_RESOURCES), which hold no manual: the PDF the build
made is handed to the desktop's application for PDF."""

import os
import re

from harness import check, journey, wait_until
from journey_help_manual import install_pdf_recorder


@journey
def main(desktop):
    sources = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
        os.path.abspath(__file__)))), 'resources')
    check(not os.path.exists(os.path.join(sources, 'Support', 'Vermilox User Manual.pdf')),
          'the source resources hold no manual: this journey would show nothing')
    desktop.env['VERMILOX_RESOURCES'] = sources
    note = install_pdf_recorder(desktop)
    app = desktop.start_program('vermilox7')
    workspace = app.window('Clipboard Workspace')

    desktop.choose_menu(workspace, 'Help/User Manual')
    wait_until(lambda: os.path.exists(note), 15, 'the PDF application to be asked to open the manual')
    with open(note) as f:
        opened = f.read().strip()
    check(opened.endswith('Vermilox User Manual.pdf') and os.path.isfile(opened),
          f'the application got {opened!r}')
    with open(opened, 'rb') as f:
        data = f.read()
    check(data.startswith(b'%PDF-'), f'{opened} is not a PDF')
    pages = len(re.findall(rb'/Type\s*/Page(?![s\w])', data))
    check(pages >= 3, f'the manual has {pages} pages')
