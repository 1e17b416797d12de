#!/usr/bin/env python3
"""A pick the person takes their time over: the panel stays open 30 seconds, longer than a
bus's usual 25-second time-out, and the answer still reaches the script that asked."""

import time

from agentpick import answer_of, start_agent, start_pick
from harness import check_equal, journey


@journey
def main(desktop):
    agent = start_agent(desktop)
    script = start_pick(desktop, False, ':Basics')
    agent.window('Pick a Cleaner')
    started = time.monotonic()
    while time.monotonic() - started < 30:  # the person reads the list
        time.sleep(1)
        check_equal(script.poll(), None, 'the script still waiting for the answer')
    desktop.key('ctrl+3')
    desktop.type('low')
    desktop.key('Return')
    check_equal(answer_of(script), "('lowercase',)", 'the answer the script got')
