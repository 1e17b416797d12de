#!/usr/bin/env python3
"""Text typed into the clipboard workspace, then vermilox7 quit on a desktop with no clipboard
manager: another application pastes that text afterwards, and once another program copies
something else the suite's keeper of the clipboard goes."""

import os

from harness import _descendants, _process_name, check_equal, journey, wait_until

TYPED = 'typed in the workspace, pasted after quitting'


def keepers():
    # The keeper leaves the program's session, so it ends up below the journey, which adopts
    # its orphans; its command name is cut to 15 characters.
    return [pid for pid in _descendants(os.getpid())
            if _process_name(pid).startswith('vxclipboardkee')]


@journey
def main(desktop):
    app = desktop.start_program('vermilox7')
    workspace = app.window('Clipboard Workspace')
    view = desktop.find(workspace, role='text')
    workspace.activate()
    view.click()
    desktop.key('ctrl+a')
    desktop.type(TYPED)
    wait_until(lambda: view.text() == TYPED, 10, 'the typed text in the workspace')

    desktop.key('ctrl+q')
    app.wait_exit()
    wait_until(keepers, 5, "the suite's keeper of the clipboard")

    # Another application pastes it, from the keyboard as a person does.
    peer, field = desktop.start_peer('')
    peer.window('Target').activate()
    field.click()
    desktop.key('ctrl+v')
    wait_until(lambda: field.text() == TYPED, 10, 'the workspace text pasted into the peer')
    check_equal(desktop.clipboard(), TYPED, 'the clipboard as xclip reads it')

    # Something else copied takes the clipboard over; the keeper has nothing left to keep.
    desktop.set_clipboard('copied elsewhere')
    wait_until(lambda: not keepers(), 10, 'the keeper to end once another program copied')
    check_equal(desktop.clipboard(), 'copied elsewhere', 'the clipboard after the other copy')
