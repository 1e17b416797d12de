"""Scripts that ask the agent to pick a cleaner, as a shell script would, with gdbus."""

import os
import subprocess

from harness import wait_until

AGENT = ['--session', '--dest', 'com.quillfen.vermilox7.agent',
         '--object-path', '/com/quillfen/vermilox7/agent/Scripting']
METHOD = 'com.quillfen.vermilox7.agent.Scripting.'


def start_agent(desktop):
    """The agent, once the main application has listed its cleaners for it."""
    desktop.run('textapply', '--list')  # starts the engine, which writes the list
    listing = os.path.join(desktop.env['XDG_DATA_HOME'], 'Vermilox', 'vermilox7_plugin_info.plist')
    wait_until(lambda: os.path.exists(listing), 15, 'the cleaner list of the main application')
    agent = desktop.start_program('vermilox7agent')
    wait_until(lambda: desktop.run('gdbus', 'call', *AGENT, '--method', METHOD + 'GroupNames', 'all',
                                   check_status=False).returncode == 0, 15, 'the agent on the bus')
    return agent


def start_pick(desktop, as_token, group):
    """A script's pick, waiting for its answer in the background (as long as a person may
    take: the time-out is the script's to choose)."""
    return subprocess.Popen(['gdbus', 'call', *AGENT, '--timeout', '600', '--method',
                             METHOD + 'PickCleaner', 'true' if as_token else 'false', group],
                            env=desktop.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True)


def answer_of(script, timeout=20):
    output, _ = script.communicate(timeout=timeout)
    return output.strip()
