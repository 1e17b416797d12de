#!/usr/bin/env python3
"""VermiloxMenu started where Vermilox has never run (no list of cleaners yet) has the main
application write its list: a cleaner that does not exist, asked for at once from the command
line, is refused by name, and the status menu in the tray lists the built-in groups within
seconds of the start."""

import os
import plistlib
import subprocess
import time

from harness import _die_with_parent, check, journey, log, wait_until
from journey_menu_names_whole import list_file

# From the start of the program to its menu listing the groups.
WITHIN_SECONDS = 10


@journey
def main(desktop):
    check(not os.path.exists(list_file(desktop)), 'no list of cleaners before the first start')
    tray = subprocess.Popen(['trayer', '--edge', 'bottom', '--align', 'left', '--widthtype',
                             'request', '--height', '32', '--SetDockType', 'true'],
                            env=desktop.env, preexec_fn=_die_with_parent)
    try:
        panel = wait_until(lambda: desktop.windows(name='panel') or None, 10, 'the tray')[0]
        started = time.monotonic()
        menu = desktop.start_program('VermiloxMenu')

        refused = desktop.run('VermiloxMenu', '--apply', '#NO_SUCH_TOKEN', check_status=False,
                              timeout=45)
        check(refused.returncode != 0 and '#NO_SUCH_TOKEN' in refused.stderr,
              f'a start asking for an unknown cleaner fails naming it: status '
              f'{refused.returncode}, {refused.stderr.strip()!r}')
        check(menu.running(), 'the first VermiloxMenu still runs')

        with open(list_file(desktop), 'rb') as f:
            built_in = [name for name in plistlib.load(f)['^^AUTOMATIC-NAMES^^'] if name != 'Library']
        check(built_in, 'the list names built-in groups')

        def groups_listed():
            # Until the status item sits in the tray, a click there opens nothing.
            if not desktop._showing_menus():
                x, y, _, h = panel.geometry()
                desktop.click(x + h // 2, y + h // 2)
                return None
            desktop.find_in_menus('Groups').click()
            items = desktop.menu_items()
            desktop.key('Escape', 'Escape')
            wait_until(lambda: not desktop._showing_menus(), 5, 'the menu to close')
            return items if all(name in items for name in built_in) else None
        left = max(WITHIN_SECONDS - (time.monotonic() - started), 1)
        items = wait_until(groups_listed, left, 'the built-in groups in the status menu', interval=0.5)
        log(f'the groups after {time.monotonic() - started:.1f} s: {items}')
    finally:
        tray.terminate()
