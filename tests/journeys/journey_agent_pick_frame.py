#!/usr/bin/env python3
"""The pick panels under a real window manager offer no minimise or maximise: a pick hidden
away would hold up the script waiting for it. Their keys still answer the script."""

from agentpick import answer_of, start_agent, start_pick
from harness import check, check_equal, journey, log, wait_until

UNWANTED = ('_NET_WM_ACTION_MINIMIZE', '_NET_WM_ACTION_MAXIMIZE_HORZ',
            '_NET_WM_ACTION_MAXIMIZE_VERT', '_NET_WM_ACTION_FULLSCREEN')


def check_actions(panel):
    allowed = panel.allowed_actions()
    log(f'{panel}: {allowed}; {panel.property("_NET_WM_WINDOW_TYPE")}; '
        f'{panel.property("_MOTIF_WM_HINTS")}')
    for action in UNWANTED:
        check(action not in allowed, f'{panel} does not offer {action}: {allowed}')


@journey
def main(desktop):
    agent = start_agent(desktop)
    # The panel is made once and shown again for every pick: each showing keeps its frame.
    for pick in range(3):
        log(f'pick {pick + 1}')
        script = start_pick(desktop, False, ':Basics')
        check_actions(agent.window('Pick a Cleaner'))
        desktop.key('ctrl+3')
        desktop.type('low')
        desktop.key('Return')
        check_equal(answer_of(script), "('lowercase',)", 'the answer the script got')
        wait_until(lambda: not desktop.windows(agent.pid, '^Pick a Cleaner$'), 10,
                   'the panel to go')
