#!/usr/bin/env python3
"""With autosave on (as it is at first), text typed into a document outlives a kill -9 of the
program: the next start offers the autosaved copy, and restoring it shows the typed text,
unsaved, while the file on disk is as it was."""

import os
import re
import signal

from documents import alert, answer, document_window, edited
from harness import check, check_equal, journey, wait_until

TEXT = 'words on disk\n'
TYPED = 'typed before the crash '
OFFER = 'ended while documents had unsaved changes'


@journey
def main(desktop):
    path = desktop.write_file('notes.txt', TEXT)
    app = desktop.start_program('vermilox7', path)
    window, view = document_window(desktop, app, 'notes.txt', TEXT)
    window.activate()
    desktop.key('ctrl+Home')
    desktop.type(TYPED)
    wait_until(lambda: view.text() == TYPED + TEXT, 10, 'the typed words')

    # The copy is written a few seconds after the last key: beside, then renamed into place.
    copies = os.path.join(desktop.env['XDG_DATA_HOME'], 'Vermilox', 'Autosave')
    wait_until(lambda: [name for name in os.listdir(copies) if name.endswith('.vxautosave')
                        and not name.startswith('.')], 15, f'an autosaved copy in {copies}')
    app.process.send_signal(signal.SIGKILL)
    app.process.wait(10)
    check_equal(desktop.read_file(path), TEXT, 'the file after the crash')

    again = desktop.start_program('vermilox7')
    check(alert(desktop, again, OFFER).find_all(role='label'), 'the offer has no text')
    answer(desktop, again, OFFER, 'Restore')
    # Unsaved, so its title carries the edited mark.
    window, _ = document_window(desktop, again, re.compile(r'notes\.txt\*'), TYPED + TEXT)
    check(edited(window), 'the restored document does not show its unsaved changes')
    check_equal(desktop.read_file(path), TEXT, 'the file after restoring')
