#!/usr/bin/env python3
"""A cleaner opened in the running application (`vermilox7 "Title Case.vxcleaner"`), and a step
added to it in the cleaner editor, are on disk within about a second, not only when the
application quits or the editor loses focus: the application killed (SIGKILL) right after the
import, and again right after the edit, has lost neither, and textapply runs the person's
"Title Case", not the built-in cleaner of that name."""

import os
import plistlib
import signal

from cleanereditor import add_find_replace
from harness import check_equal, journey, wait_until

TOKEN = '3F6A2C1D-8B4E-4F70-9A1B-2C3D4E5F6A7B'


def stored_cleaner(desktop):
    """The person's "Title Case" as the data package on disk holds it, or None."""
    member = os.path.join(desktop.env['XDG_DATA_HOME'], 'Vermilox', 'vermilox7.vermiloxdata',
                          'Contents', 'custom_cleaners.plist')
    try:
        with open(member, 'rb') as f:
            cleaners = plistlib.load(f).get('data', [])
    except (OSError, plistlib.InvalidFileException):
        return None
    return next((c for c in cleaners if c.get('uuid') == TOKEN), None)


def stored_steps(desktop):
    """The steps of the stored cleaner's main routine ([] while it is not on disk)."""
    cleaner = stored_cleaner(desktop) or {}
    main = next((r for r in cleaner.get('sub_list', []) if r.get('name') == 'main'), {})
    return main.get('actions', [])


def kill(desktop, app):
    os.kill(app.pid, signal.SIGKILL)
    wait_until(lambda: not app.running(), 10, 'the killed application to be gone')


@journey
def main(desktop):
    path = os.path.join(desktop.files, 'Title Case.vxcleaner')
    with open(path, 'wb') as f:
        plistlib.dump({'name': 'Title Case', 'uuid': TOKEN, 'version': 4, 'min_required': '7.0',
                       'revision': 1, 'description': 'Mine, not the built-in one.',
                       'sub_list': [{'name': 'main', 'uuid': 'C0FFEE00-1111-4222-8333-444455556666',
                                     'actions': []}]}, f)

    app = desktop.start_program('vermilox7')
    app.window('Clipboard Workspace')
    # A second start hands the file over; the application takes it and it is on disk at once.
    desktop.run('vermilox7', path)
    app.window('Cleaner Editor')
    wait_until(lambda: stored_cleaner(desktop), 2, 'the imported cleaner on disk')
    kill(desktop, app)

    app = desktop.start_program('vermilox7')
    app.window('Clipboard Workspace')
    check_equal(desktop.run('textapply', '--cleaner', 'Title Case', input='the cat').stdout,
                'the cat', 'the text the imported "Title Case" (no steps yet) cleaned')

    # Opened again as it is, the file shows the cleaner in the editor, where it gets a step.
    desktop.run('vermilox7', path)
    editor = app.window('Cleaner Editor')
    wait_until(lambda: editor.id == desktop.active_window_id(), 10, 'the cleaner editor in front')
    add_find_replace(desktop, editor, 'cat', 'dog')
    # Nothing else happens: the editor keeps the focus, the application runs on.
    wait_until(lambda: 'dog' in str(stored_steps(desktop)), 2, 'the edited step on disk')
    check_equal(editor.id, desktop.active_window_id(),
                'the window in front while the edit was written')
    kill(desktop, app)

    check_equal(desktop.run('textapply', '--cleaner', 'Title Case', input='the cat').stdout,
                'the dog', 'the text the edited "Title Case" cleaned after the kill')
