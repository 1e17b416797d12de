#!/usr/bin/env python3
"""The clipboard workspace gives back what it was given. Text with Windows line breaks goes
through two launches and quits of the (rich) workspace and comes back byte for byte; rich text
as a Qt application copies it (HTML whose bold and italic runs name only what they change)
comes back with every run in the family and size it had."""

import os
import re
import subprocess

from harness import _descendants, _process_name, check, check_equal, journey, wait_until

CRLF = 'first line\r\nsecond line\r\n\r\nafter a blank line'
# What a QTextEdit puts on the clipboard for this text: its runs name only what differs from
# the font the application shows text in.
QT_HTML = ('<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.0//EN" "http://www.w3.org/TR/REC-html40/strict.dtd">\n'
           '<html><head><meta name="qrichtext" content="1" /><meta charset="utf-8" />'
           '<style type="text/css">\np, li { white-space: pre-wrap; }\n</style></head><body>\n'
           '<p style=" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; '
           '-qt-block-indent:0; text-indent:0px;"><!--StartFragment-->Some '
           '<span style=" font-weight:700;">bold</span> and '
           '<span style=" font-style:italic;">italic</span> text<!--EndFragment--></p></body></html>')
WORDS = [('Some', False, False), ('bold', True, False), ('and', False, False),
         ('italic', False, True), ('text', False, False)]


def keepers():
    return [pid for pid in _descendants(os.getpid())
            if _process_name(pid).startswith('vxclipboardkee')]


def clipboard_bytes(desktop, target):
    result = subprocess.run(['xclip', '-o', '-selection', 'clipboard', '-t', target],
                            capture_output=True, env=desktop.env, timeout=10)
    return result.stdout if result.returncode == 0 else b''


def rtf_runs(rtf):
    """The characters of an RTF text with the font name, size in points, bold and italic each
    is shown in: a list of (character, (font, size, bold, italic))."""
    table = rtf.find('\\fonttbl')
    depth, end = 1, table
    while table >= 0 and depth and end < len(rtf):
        depth += {'{': 1, '}': -1}.get(rtf[end], 0)
        end += 1
    fonts = dict(re.findall(r'\\f(\d+)(?:\\[a-z]+-?\d* ?)*\s*([^;{}\\]+?);',
                            rtf[table:end] if table >= 0 else ''))
    state = {'f': None, 'fs': 24, 'b': False, 'i': False, 'skip': False}
    stack, out, i = [], [], 0
    skipped = ('fonttbl', 'colortbl', 'stylesheet', 'info', 'expandedcolortbl', '*')
    while i < len(rtf):
        c = rtf[i]
        if c == '{':
            stack.append(dict(state))
            i += 1
        elif c == '}':
            state = stack.pop() if stack else state
            i += 1
        elif c == '\\':
            m = re.match(r'\\([a-z]+)(-?\d+)? ?|\\\'([0-9a-f]{2})|\\(.)', rtf[i:])
            i += m.end()
            word, number = m.group(1), m.group(2)
            if m.group(3) and not state['skip']:
                out.append((chr(int(m.group(3), 16)), dict(state)))
            elif m.group(4) == '*' or word in skipped:
                state['skip'] = True
            elif word == 'f':
                state['f'] = fonts.get(number)
            elif word == 'fs':
                state['fs'] = int(number)
            elif word in ('b', 'i'):
                state[word] = number != '0'
            elif word == 'plain':
                state.update(f=None, fs=24, b=False, i=False)
            elif m.group(4) in ('\n', '\r') or word == 'par':
                if not state['skip']:
                    out.append(('\n', dict(state)))
        elif c in '\r\n':
            i += 1
        else:
            if not state['skip']:
                out.append((c, dict(state)))
            i += 1
    return [(ch, (s['f'], s['fs'] / 2, s['b'], s['i'])) for ch, s in out]


def round_trip(desktop):
    """vermilox7 launched (its workspace reads the clipboard) and quit (it writes it back)."""
    app = desktop.start_program('vermilox7')
    workspace = app.window('Clipboard Workspace')
    view = desktop.find(workspace, role='text')
    wait_until(lambda: view.text().strip() != '', 10, 'the clipboard in the workspace')
    workspace.activate()
    desktop.key('ctrl+q')
    app.wait_exit()
    wait_until(keepers, 5, "the suite's keeper of the clipboard")
    return view


@journey
def main(desktop):
    desktop.set_clipboard(CRLF)
    for launch in (1, 2):
        round_trip(desktop)
        check_equal(clipboard_bytes(desktop, 'UTF8_STRING'), CRLF.encode(),
                    f'the clipboard after launch and quit {launch}')
        check('\\\'0d' not in clipboard_bytes(desktop, 'text/rtf').decode(errors='replace'),
              f'the rich text carries carriage returns as characters after launch {launch}')

    desktop.set_clipboard(QT_HTML, target='text/html')
    round_trip(desktop)
    rtf = clipboard_bytes(desktop, 'text/rtf').decode('latin-1')
    runs = rtf_runs(rtf)
    text = ''.join(ch for ch, _ in runs).rstrip('\n')
    check_equal(text, 'Some bold and italic text', 'the rich text given back')
    family, size = runs[0][1][0], runs[0][1][1]
    check(family is not None, f'the first run names no font: {runs[0][1]}')
    for word, bold, italic in WORDS:
        at = text.index(word)
        for ch, font in runs[at:at + len(word)]:
            check_equal(font, (family, size, bold, italic), f'the font of {word!r}')
