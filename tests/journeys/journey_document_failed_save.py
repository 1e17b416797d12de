#!/usr/bin/env python3
"""A save that cannot be written shows an alert, leaves the file's old bytes, and the window
stays edited; once the disk has room again, Save writes it. As root the file is on a small
disk that is full (a 64 KB tmpfs); as an ordinary user, who cannot mount one, it is in a
folder the user can no longer write."""

import contextlib
import errno
import os
import re
import subprocess

from documents import alert, answer, document_window, edited, read_bytes
from harness import check, check_equal, journey, log, wait_until

TEXT = 'the saved words\n' * 20
FAILED = 'couldn\u2019t be saved'


def fill(folder):
    """Writes a file into `folder` until its disk has no room left; the file's path."""
    filler = os.path.join(folder, 'filler')
    descriptor = os.open(filler, os.O_WRONLY | os.O_CREAT, 0o644)
    try:
        while True:
            os.write(descriptor, b'\0' * 1024)
    except OSError as error:
        check(error.errno == errno.ENOSPC, f'filling the disk failed otherwise: {error}')
    finally:
        os.close(descriptor)
    return filler


@contextlib.contextmanager
def unwritable_folder(desktop):
    """A folder holding the document whose writes fail, and what makes them work again."""
    folder = os.path.join(desktop.files, 'disk')
    os.makedirs(folder)
    if os.geteuid() == 0:
        subprocess.run(['mount', '-t', 'tmpfs', '-o', 'size=64k,mode=0755', 'tmpfs', folder],
                       check=True, timeout=10)
        try:
            path = desktop.write_file('disk/notes.txt', TEXT)
            filler = fill(folder)
            log('the document is on a full 64 KB tmpfs')
            yield path, 'No space left', lambda: os.remove(filler)
        finally:
            subprocess.run(['umount', '--lazy', folder], timeout=10)
    else:
        path = desktop.write_file('disk/notes.txt', TEXT)
        log('the document is in a folder its user cannot write (not root: no tmpfs)')
        os.chmod(folder, 0o555)
        try:
            yield path, 'Permission denied', lambda: os.chmod(folder, 0o755)
        finally:
            os.chmod(folder, 0o755)


@journey
def main(desktop):
    with unwritable_folder(desktop) as (path, reason, make_room):
        app = desktop.start_program('vermilox7', path)
        window, _ = document_window(desktop, app, 'notes.txt', TEXT)
        window.activate()
        desktop.key('ctrl+End')
        desktop.type('more words')
        wait_until(lambda: edited(window), 10, 'the window to show the change')

        desktop.key('ctrl+s')
        shown = alert(desktop, app, FAILED)
        check(shown.find_all(re.compile(f'(?s).*{reason}.*'), 'label'),
              f'the alert does not say why ({reason}): '
              f'{[label.name for label in shown.find_all(role="label")]}')
        answer(desktop, app, FAILED, 'OK')
        check_equal(read_bytes(path), TEXT.encode(), 'the file after the failed save')
        check(edited(window), 'the window does not show its unsaved changes after the failure')

        make_room()
        window.activate()
        desktop.key('ctrl+s')
        wait_until(lambda: read_bytes(path) == (TEXT + 'more words').encode(), 10,
                   'Save to write the file once it can')
        wait_until(lambda: not edited(window), 10, 'the window to show it saved')
