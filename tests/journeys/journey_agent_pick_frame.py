#!/usr/bin/env python3
"""The pick panel under a real window manager offers no minimise or maximise: a pick hidden
away would hold up every pick after it. Its keys still answer the script."""

import subprocess

from agentpick import answer_of, start_agent, start_pick
from harness import check, check_equal, journey, log, wait_until


def window_property(desktop, window, name):
    return subprocess.run(['xprop', '-id', str(window.id), name], env=desktop.env,
                          capture_output=True, text=True, timeout=10).stdout.strip()


@journey
def main(desktop):
    agent = start_agent(desktop)
    script = start_pick(desktop, False, ':Basics')
    panel = agent.window('Pick a Cleaner')

    def managed_actions():
        # Set by the window manager once it manages the panel (moving is always allowed).
        actions = window_property(desktop, panel, '_NET_WM_ALLOWED_ACTIONS')
        return actions if '_NET_WM_ACTION_MOVE' in actions else None
    allowed = wait_until(managed_actions, 10, 'the actions the window manager allows the panel')
    log('allowed actions:', allowed)
    log('motif hints:', window_property(desktop, panel, '_MOTIF_WM_HINTS'))
    log('window type:', window_property(desktop, panel, '_NET_WM_WINDOW_TYPE'))
    for action in ('_NET_WM_ACTION_MINIMIZE', '_NET_WM_ACTION_MAXIMIZE_HORZ',
                   '_NET_WM_ACTION_MAXIMIZE_VERT', '_NET_WM_ACTION_FULLSCREEN'):
        check(action not in allowed, f'the panel does not offer {action}: {allowed}')

    desktop.key('ctrl+3')
    desktop.type('low')
    desktop.key('Return')
    check_equal(answer_of(script), "('lowercase',)", 'the answer the script got')
