#!/usr/bin/env python3
"""Cleans all of a 10 MiB document in the real document window and undoes it, the way a person
does: a cleaner from the Clean menu of the menu bar, then Ctrl+Z and Ctrl+Shift+Z, on an X server
(run it under xvfb-run; bench/cleanwindow.sh does). Meanwhile a second process asks the window's
text view for its caret every 50 ms over AT-SPI, which the program answers from its GUI thread,
and notes how long each answer took. Prints, for each case, the longest stall, the time from the
click on the cleaner in the open menu to the cleaned text (the window title shows the document
edited), the same cleaning by textapply, their ratio, and the times Undo takes to bring the saved
text back and Redo the cleaned one; each ends once the text may be edited again (the window keeps
it read-only while it takes a result in).

The cases: a plain text cleaned by Remove Extra Spaces (a few changes here and there), the same
text by UPPERCASE (a change in every line), and a rich text (RTF, paragraphs in three styles with
bold words) by Remove Extra Spaces. The text is the licence texts of the system repeated to
10 MiB. VX_CLEANWINDOW_CASES picks some of them by name (plain, dense, rich), comma-separated."""

import glob
import os
import subprocess
import sys
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, 'tests', 'journeys'))
import harness  # noqa: E402
from harness import Desktop, wait_until  # noqa: E402
from probe import longest_stall, start_probe  # noqa: E402,F401

# VX_CLEANWINDOW_MIB sets another size, in MiB.
SIZE = int(os.environ.get('VX_CLEANWINDOW_MIB', '10')) * 1024 * 1024
# name: (file, cleaner, textapply's own options)
CASES = {
    'plain': ('large.txt', 'Remove Extra Spaces', []),
    'dense': ('large.txt', 'UPPERCASE', []),
    'rich': ('large.rtf', 'Remove Extra Spaces', ['--rich']),
}



def document_view(window):
    """The accessible of the window's text view: of its text fields, the one holding the most
    characters (a find field is a text field too)."""
    def look():
        best, most = None, 0
        for field in window.accessible().find_all(role='text'):
            text = field.acc.get_text_iface()
            count = text.get_character_count() if text is not None else 0
            if count > most:
                best, most = field.acc, count
        return best
    return wait_until(look, 60, 'the text view of the document')


def english_text(size):
    sample = ''
    for name in sorted(glob.glob('/usr/share/common-licenses/*')):
        if os.path.isfile(name):
            with open(name, encoding='utf-8', errors='replace') as f:
                sample += f.read()
    return (sample * (size // len(sample) + 1))[:size]


def rtf_text(text):
    """The text as RTF: its lines as paragraphs in three styles (left in Helvetica, centred in red
    Courier, justified with a bold word), about as many characters as the text."""
    def escaped(line):
        out = []
        for c in line:
            if c in '\\{}':
                out.append('\\' + c)
            elif ord(c) > 127:
                code = ord(c) if ord(c) < 0x8000 else ord(c) - 0x10000
                out.append(f'\\u{code}?' if ord(c) <= 0xFFFF else '?')
            else:
                out.append(c)
        return ''.join(out)
    styles = ['\\pard\\ql\\f0\\fs24\\cf0 ', '\\pard\\qc\\f1\\fs26\\cf1 ',
              '\\pard\\qj\\f0\\fs24\\cf0 ']
    parts = ['{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}{\\f1 Courier;}}'
             '{\\colortbl;\\red200\\green20\\blue20;}\n']
    for i, line in enumerate(text.split('\n')):
        words = line.split(' ')
        if i % 3 == 2 and len(words) > 2:
            middle = len(words) // 2
            body = (escaped(' '.join(words[:middle])) + ' {\\b ' + escaped(words[middle]) + '} '
                    + escaped(' '.join(words[middle + 1:])))
        else:
            body = escaped(line)
        parts.append(styles[i % 3] + body + '\\par\n')
    parts.append('}\n')
    return ''.join(parts)


def run_case(name, text):
    file_name, cleaner, tool_options = CASES[name]
    contents = rtf_text(text) if file_name.endswith('.rtf') else text
    desktop = Desktop(f'bench-cleanwindow-{name}')
    try:
        desktop.start()
        path = desktop.write_file(file_name, contents)

        # The program first: a textapply run before it would start the engine's agent, which
        # would then take the file over and show the document in its own process.
        app = desktop.start_program('vermilox7', path)
        window = app.window(file_name, timeout=600)
        probe, samples = start_probe(desktop, app.pid)

        # The window takes the result of a cleaning, an Undo or a Redo in while its text is
        # read-only, and is done once the text may be edited again. Asked here, many times a
        # second, so that the end is seen when it comes, not at the probe's next question.
        view = document_view(window)

        def editable():
            view.clear_cache()  # the library would otherwise answer from what it kept
            states = view.get_state_set()
            return states is not None and states.contains(harness._atspi().StateType.EDITABLE)

        # Let the opening settle: the window answers promptly again, with its text editable (a
        # window that does not answer at all gives quick failures, not answers).
        wait_until(lambda: len(samples) > 5 and all(t < 0.1 for _, t in samples[-5:])
                   and editable(), 600, 'the window to settle after opening')

        def timed(act, done, what):
            """Seconds from the action to the window showing it done with its text editable
            again, and the longest stall meanwhile."""
            window.activate()
            start = time.monotonic()
            act()
            # Before the window has taken the action in, its text is still editable: what the
            # action shows (the title) comes first, and with it or after it the text is free.
            wait_until(lambda: done() and editable(), 180, what, interval=0.005)
            end = time.monotonic()
            return end - start, longest_stall(samples, start, end)

        window.activate()
        desktop.key('ctrl+Home')
        # The menu is open and the cleaner found before the clock starts: the time is the
        # window's, from the click on the cleaner.
        desktop.choose_menu(window, 'Clean')
        item = desktop.find_in_menus(cleaner)
        wait_until(item.enabled, 3, f'menu item {cleaner!r} to be enabled')
        clean_time, clean_stall = timed(item.click, lambda: window.title().endswith('*'),
                                        'the cleaned text')
        undo_time, undo_stall = timed(lambda: desktop.key('ctrl+z'),
                                      lambda: not window.title().endswith('*'), 'Undo')
        redo_time, redo_stall = timed(lambda: desktop.key('ctrl+shift+z'),
                                      lambda: window.title().endswith('*'), 'Redo')
        # Undone again, the document is as saved and quits without asking.
        timed(lambda: desktop.key('ctrl+z'), lambda: not window.title().endswith('*'), 'Undo')
        probe.kill()

        # The same cleaning by the command-line tool, through the engine that now runs.
        started = time.monotonic()
        tool = desktop.run('textapply', '--cleaner', cleaner, *tool_options, input=contents,
                           timeout=180)
        textapply = time.monotonic() - started
        expected_length = len(tool.stdout)

        print(f'{name}: textapply, {cleaner}, {SIZE // 1048576} MiB {file_name}: {textapply:.2f} s '
              f'(result {expected_length} characters)')
        print(f'{name}: document window: {clean_time:.2f} s to the result, '
              f'{clean_time / textapply:.2f}x textapply (goal at most 2x)')
        print(f'{name}: longest stall while cleaning: {clean_stall * 1000:.0f} ms (goal at most 100 ms)')
        print(f'{name}: undo: {undo_time:.2f} s (goal at most 0.5 s), longest stall {undo_stall * 1000:.0f} ms')
        print(f'{name}: redo: {redo_time:.2f} s (goal at most 0.5 s), longest stall {redo_stall * 1000:.0f} ms',
              flush=True)
        window.activate()
        desktop.key('ctrl+q')
        # The document is unchanged after Undo: it quits without asking.
        app.wait_exit(60)
    finally:
        desktop.stop()


def main():
    if not os.environ.get('DISPLAY'):
        print('cleanwindow: needs an X display (run it under xvfb-run)')
        return 0
    names = [n for n in os.environ.get('VX_CLEANWINDOW_CASES', ','.join(CASES)).split(',') if n]
    unknown = [n for n in names if n not in CASES]
    if unknown:
        print(f'cleanwindow: no case {", ".join(unknown)} (cases: {", ".join(CASES)})')
        return 2
    if len(names) > 1:
        # One process a case: the accessibility library of a process stays bound to the first
        # accessibility bus it met, and every case starts a session of its own.
        failed = 0
        for name in names:
            failed |= subprocess.run([sys.executable, os.path.abspath(__file__)],
                                     env=dict(os.environ, VX_CLEANWINDOW_CASES=name)).returncode
        return 1 if failed else 0
    run_case(names[0], english_text(SIZE))
    return 0


if __name__ == '__main__':
    sys.exit(main())
