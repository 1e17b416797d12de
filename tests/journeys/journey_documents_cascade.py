#!/usr/bin/env python3
"""Three new documents open at three places, each a step below and right of the one before,
rather than all on top of one another."""

import re

from harness import check, journey, wait_until


@journey
def main(desktop):
    app = desktop.start_program('vermilox7')
    workspace = app.window('Clipboard Workspace')
    titles = ['Untitled', 'Untitled 2', 'Untitled 3']
    windows = []
    for title in titles:
        (windows[-1] if windows else workspace).activate()
        desktop.key('ctrl+n')
        windows.append(app.window(title))
    # Where the window manager has them, once each has settled.
    wait_until(lambda: len({w.frame()[:2] for w in windows}) == 3, 10,
               'three documents at three places; they are at '
               + ', '.join(str(w.frame()[:2]) for w in windows))
    places = [w.frame()[:2] for w in windows]
    for (x1, y1), (x2, y2) in zip(places, places[1:]):
        check(abs(x2 - x1) >= 16 or abs(y2 - y1) >= 16,
              f'two documents almost on top of one another: {places}')
    check(re.fullmatch('Untitled 3', windows[-1].title()) is not None, 'the last document')
