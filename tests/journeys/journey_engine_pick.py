#!/usr/bin/env python3
"""The engine the command-line tools start has no main window, but on a desktop a script's
pick still shows the picker (the person answers it with the keyboard and the script gets the
cleaner's token), and the engine goes on serving afterwards. (Its Markdown preview: the
journey engine_markdown_preview.)"""

import subprocess

from harness import check, check_equal, journey

ENGINE = ['--session', '--dest', 'com.quillfen.vermilox7',
          '--object-path', '/com/quillfen/vermilox7/Scripting']


@journey
def main(desktop):
    desktop.run('textapply', '--list')  # starts the engine the way the tools do
    script = subprocess.Popen(['gdbus', 'call', *ENGINE, '--timeout', '600', '--method',
                               'com.quillfen.vermilox7.Scripting.PickCleaner', 'true', ''],
                              env=desktop.env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True)
    try:
        picker = desktop.window('Choose a Cleaner')
        allowed = picker.allowed_actions()
        check('_NET_WM_ACTION_MINIMIZE' not in allowed and '_NET_WM_ACTION_MAXIMIZE_VERT' not in allowed,
              f'the picker offers neither minimise nor maximise: {allowed}')
        picker.activate()
        desktop.key('ctrl+3')
        desktop.type('lowercase')
        desktop.key('Return')
        answer, _ = script.communicate(timeout=20)
    finally:
        if script.poll() is None:
            script.kill()
    check('LOWERCASE' in answer.upper() and 'NoPicker' not in answer,
          f'the script gets the picked cleaner, not an error: {answer.strip()!r}')

    check_equal(desktop.run('textapply', '--cleaner', 'UPPERCASE', input='still here').stdout,
                'STILL HERE', 'a cleaning after the pick')
