#!/usr/bin/env python3
"""Preferences on a first launch, while the release notes come up. General: crash reports are
off until turned on, and the skin pop-up's heading cannot be chosen. Regex Menu: two patterns
added, another window clicked, the preferences clicked again and a third pattern added, the
window closed. Reopened, the pane shows all three, and the defaults file holds every choice."""

import glob
import os
import plistlib
import re

from harness import check, check_equal, journey, wait_until

PATTERNS = [('Digits', r'\d+'), ('Words', r'\w+'), ('Spaces', r'\s+')]


def open_preferences(desktop, app, workspace, pane):
    """The preferences window, from the workspace's menu, on the pane of that name."""
    desktop.choose_menu(workspace, 'Vermilox/Preferences…')
    prefs = app.window(re.compile('.* Preferences'))
    title = f'{pane} Preferences'
    if prefs.title() != title:
        desktop.find(prefs, pane, role='check box').click()
        wait_until(lambda: prefs.title() == title, 5, f'the {pane} pane')
    return prefs


def rows(desktop, prefs):
    """The (title, pattern) rows the pane's table shows, top to bottom."""
    table = desktop.find(prefs, role='table')
    cells = [cell for cell in table.find_all(role='table cell')]
    by_row = {}
    for cell in cells:
        x, y, _, _ = cell.extents()
        by_row.setdefault(y, []).append((x, cell.name))
    return [tuple(name for _, name in sorted(row)[1:]) for _, row in sorted(by_row.items())]


def add_pattern(desktop, prefs, title, pattern):
    before = rows(desktop, prefs)
    desktop.find(prefs, '+', role='push button').click()
    wait_until(lambda: len(rows(desktop, prefs)) == len(before) + 1, 5, 'a new row')
    table = desktop.find(prefs, role='table')
    # The new row is the last one; its Title cell is the second from the left.
    last_y = max(cell.extents()[1] for cell in table.find_all(role='table cell'))
    cells = sorted((cell.extents()[0], cell) for cell in table.find_all(role='table cell')
                   if cell.extents()[1] == last_y)
    cells[1][1].click(double=True)
    desktop.type(title)
    desktop.key('Tab')
    desktop.type(pattern)
    desktop.key('Return')
    wait_until(lambda: rows(desktop, prefs) == before + [(title, pattern)], 5,
               f'the row {title!r} to show')


def stored(desktop, key):
    """The values the defaults files hold under the key (one per file that has it)."""
    found = []
    for path in glob.glob(os.path.join(desktop.env['XDG_CONFIG_HOME'], 'Vermilox', '*.plist')):
        with open(path, 'rb') as f:
            try:
                values = plistlib.load(f)
            except Exception:
                continue
        if key in values:
            found.append(values[key])
    return found


def stored_patterns(desktop):
    return [[(row.get('title'), row.get('findValue')) for row in rows]
            for rows in stored(desktop, 'SearchRegexMenu')]


def check_general_pane(desktop, prefs):
    """A fresh profile sends no crash reports until the user turns them on; the skin pop-up is
    headed by a title that cannot be chosen, and a skin chosen from it is kept."""
    reports = desktop.find(prefs, 'Send crash reports', role='check box')
    check('checked' not in reports.states(), 'crash reports are on in a fresh profile')

    skins = desktop.beside(prefs, 'Clipboard workspace:', role='combo box')
    chosen = skins.name
    skins.click()
    heading = desktop.find(skins, role='list item')
    check_equal(heading.name, 'Workspace skin:', 'the first item of the skin pop-up')
    heading.click()
    # Escape closes a pop-up the click left open; with none open it would close the window.
    if desktop.find_all(skins, role='list item'):
        desktop.key('Escape')
    # The program takes input in order: once the switch shows the click, the heading's click
    # has been dealt with too.
    reports.click()
    wait_until(lambda: 'checked' in reports.states(), 5, 'crash reports to be turned on')
    check_equal(skins.name, chosen, 'the skin after clicking the heading')

    skins.click()
    desktop.find(skins, 'Silver', role='list item').click()
    wait_until(lambda: skins.name == 'Silver', 5, 'Silver to be the skin')


@journey
def main(desktop):
    app = desktop.start_program('vermilox7')
    workspace = app.window('Clipboard Workspace')
    prefs = open_preferences(desktop, app, workspace, 'General')
    check_general_pane(desktop, prefs)
    desktop.find(prefs, 'Regex Menu', role='check box').click()
    wait_until(lambda: prefs.title() == 'Regex Menu Preferences', 5, 'the Regex Menu pane')
    add_pattern(desktop, prefs, *PATTERNS[0])
    add_pattern(desktop, prefs, *PATTERNS[1])

    # Another window takes the focus, then the person comes back to the preferences.
    px, py, pw, ph = prefs.geometry()
    wx, wy, ww, wh = workspace.geometry()
    spot = (wx + ww // 2, wy + wh - 60)
    check(not (px <= spot[0] < px + pw and py <= spot[1] < py + ph), 'the workspace is covered')
    desktop.click(*spot)
    wait_until(lambda: desktop.active_window_id() == workspace.id, 5, 'the workspace to be active')
    desktop.find(prefs, 'Regular expressions offered in the Find menu:').click()
    wait_until(lambda: desktop.active_window_id() == prefs.id, 5, 'the preferences to be active')
    add_pattern(desktop, prefs, *PATTERNS[2])

    prefs.close_and_wait()
    wait_until(lambda: stored_patterns(desktop) == [PATTERNS], 5, 'the defaults file to hold the three patterns')
    check_equal(stored(desktop, 'AppEnableCrashReports'), [True], 'the crash reports switch in the defaults file')
    check_equal(stored(desktop, 'ClipWorkspaceBorder'), [3], 'the skin in the defaults file')

    prefs = open_preferences(desktop, app, workspace, 'Regex Menu')
    wait_until(lambda: rows(desktop, prefs) == PATTERNS, 5, 'the reopened pane to show the three patterns')
    prefs.close_and_wait()
    workspace.activate()
    desktop.key('ctrl+q')
    app.wait_exit()
    check_equal(stored_patterns(desktop), [PATTERNS], 'the patterns in the defaults file after quitting')
