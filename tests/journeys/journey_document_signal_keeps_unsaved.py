#!/usr/bin/env python3
"""Logout or shutdown end the program by a signal, with nobody to answer a question: text typed
into two documents is kept, and the next start offers both and restores them, unsaved, while
the files on disk are as they were. First SIGTERM, then SIGHUP on the restored documents."""

import re
import signal

from documents import alert, answer, document_window, edited
from harness import check, check_equal, journey, wait_until

OFFER = 'ended while documents had unsaved changes'


def end_by(app, number):
    app.process.send_signal(number)
    app.process.wait(20)
    check_equal(app.process.returncode, 0, f'the exit status after signal {number}')


def restored(desktop, files):
    """Starts the program again, restores what it offers and returns each document's window and
    view, after checking each shows its kept text, unsaved."""
    app = desktop.start_program('vermilox7')
    shown = alert(desktop, app, OFFER)
    names = ' '.join(label.name for label in shown.find_all(role='label'))
    for name in files:
        check(name in names, f'the offer does not name {name}: {names!r}')
    answer(desktop, app, OFFER, 'Restore')
    windows = {}
    for name, text in files.items():
        window, view = document_window(desktop, app, re.compile(re.escape(name) + r'\*'), text)
        check(edited(window), f'the restored {name} does not show its unsaved changes')
        windows[name] = (window, view)
    return app, windows


@journey
def main(desktop):
    originals = {'first.txt': 'words on disk\n', 'second.txt': 'other words\n'}
    paths = {name: desktop.write_file(name, text) for name, text in originals.items()}
    app = desktop.start_program('vermilox7', *paths.values())
    typed = {}
    for (name, text), words in zip(originals.items(), ('alpha typed ', 'beta typed ')):
        window, view = document_window(desktop, app, name, text)
        window.activate()
        desktop.key('ctrl+Home')
        desktop.type(words)
        typed[name] = words + text
        wait_until(lambda: view.text() == typed[name], 10, f'the words typed in {name}')
    end_by(app, signal.SIGTERM)
    for name, text in originals.items():
        check_equal(desktop.read_file(paths[name]), text, f'{name} on disk after SIGTERM')

    app, windows = restored(desktop, typed)
    window, view = windows['second.txt']
    window.activate()
    desktop.key('ctrl+End')
    desktop.type('and more')
    typed['second.txt'] += 'and more'
    wait_until(lambda: view.text() == typed['second.txt'], 10, 'the words typed after restoring')
    end_by(app, signal.SIGHUP)
    for name, text in originals.items():
        check_equal(desktop.read_file(paths[name]), text, f'{name} on disk after SIGHUP')

    app, _ = restored(desktop, typed)
    app.process.kill()
    app.process.wait(10)
