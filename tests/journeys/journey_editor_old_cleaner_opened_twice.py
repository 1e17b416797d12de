#!/usr/bin/env python3
"""An old cleaner file opened while the application runs (`vermilox7 "Tidy Mail.recipack"`
from a shell or a file manager) brings the cleaner editor forward with the imported cleaner
chosen; opened a second time, it replaces what it added the first time instead of adding
another cleaner of the same name."""

from harness import check_equal, journey, wait_until


def tidy_rows(desktop, window):
    cleaners = desktop.find_all(window, role='table')[0]
    return [cell for cell in cleaners.find_all(role='table cell') if cell.name == 'Tidy Mail']


@journey
def main(desktop):
    path = desktop.copy_fixture('legacy/Tidy Mail.recipack')
    app = desktop.start_program('vermilox7')
    app.window('Clipboard Workspace')

    for opening in (1, 2):
        # A second start hands the file to the running application and ends.
        desktop.run('vermilox7', path)
        editor = app.window('Cleaner Editor')
        wait_until(lambda: editor.id == desktop.active_window_id(), 10,
                   f'the cleaner editor in front after opening the file ({opening})')
        rows = wait_until(lambda: tidy_rows(desktop, editor) or None, 10,
                          f'"Tidy Mail" in the cleaner list ({opening})')
        check_equal(len(rows), 1, f'rows named "Tidy Mail" after opening the file {opening} time(s)')
        wait_until(lambda: 'selected' in rows[0].states(), 10,
                   f'"Tidy Mail" chosen in the cleaner list ({opening})')
        # The person looks elsewhere before opening it again.
        app.window('Clipboard Workspace').activate()
        wait_until(lambda: editor.id != desktop.active_window_id(), 10, 'the workspace in front')

    listed = desktop.run('textapply', '--list').stdout.splitlines()
    check_equal(listed.count('Tidy Mail'), 1, 'cleaners named "Tidy Mail" that textapply lists')
