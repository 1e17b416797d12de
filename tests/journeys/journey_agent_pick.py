#!/usr/bin/env python3
"""A script asks the agent to pick a cleaner: the panel opens ready for the keyboard (Ctrl+3,
typing, Return), and a second pick asked for meanwhile waits for the first's answer instead of
cancelling it; each script gets its own answer."""

from agentpick import answer_of, start_agent, start_pick
from harness import check_equal, journey, wait_until


@journey
def main(desktop):
    agent = start_agent(desktop)
    first = start_pick(desktop, False, ':Basics')
    agent.window('Pick a Cleaner')
    second = start_pick(desktop, True, ':Basics')
    desktop.key('ctrl+3')
    desktop.type('low')
    desktop.key('Return')
    check_equal(answer_of(first), "('lowercase',)", "the first script's answer")

    # The panel opens again for the second pick, which was left waiting, not cancelled.
    check_equal(second.poll(), None, 'the second script still waiting')
    agent.window('Pick a Cleaner')
    desktop.key('ctrl+3', 'ctrl+a')
    desktop.type('upper')
    desktop.key('Return')
    check_equal(answer_of(second), "('#CONVERT_TO_UPPERCASE',)", "the second script's answer")
