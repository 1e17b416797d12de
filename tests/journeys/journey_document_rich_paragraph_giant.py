#!/usr/bin/env python3
"""RTF files whose text is one paragraph, of 1 MB and of 50 MB, handed to the running program
with invisible characters shown: each window shows within 30 s, the text scrolls to its end,
and text typed there is saved at the end of the paragraph, which otherwise holds the text it
held. Meanwhile one probe asks a text view of the program for its caret over AT-SPI, another
asks the program a question over D-Bus (both answered on its GUI thread): no D-Bus answer
waits more than a second, and no AT-SPI one more than 100 ms of the window's own work (a wait
spent only waiting for a processor on a loaded machine counts up to 2 s)."""

import os
import re
import subprocess
import sys
import threading
import time

from harness import check, check_equal, journey, log, wait_until
from probe import check_answered, longest_stall, start_probe

HEADER = r'{\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Helvetica;}}\f0\fs24 '
WORD = 'word '
# 200,000 words, and fifty times as many.
FILES = [('one.rtf', 200_000), ('fifty.rtf', 10_000_000)]
TYPED = 'END'
OPENS_WITHIN = 30.0
LONGEST_WAIT = 0.100
LONGEST_ANY_WAIT = 2.0
LONGEST_DBUS_WAIT = 1.0

DBUS_PROBE = r'''
import sys, time
from gi.repository import Gio, GLib
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
while True:
    started = time.monotonic()
    try:
        bus.call_sync('com.quillfen.vermilox7', '/com/quillfen/vermilox7/Scripting',
                      'com.quillfen.vermilox7.Scripting', 'NameToToken',
                      GLib.Variant('(s)', ('UPPERCASE',)), None, Gio.DBusCallFlags.NONE, 60000,
                      None)
    except GLib.Error:
        pass
    ended = time.monotonic()
    print(f'{started:.4f} {ended - started:.4f}', flush=True)
    time.sleep(0.1)
'''


def start_dbus_probe(desktop):
    """Asks the program for a cleaner's token over D-Bus every 100 ms from a process of its own;
    the process and the list of (began, took) in seconds that its answers go to."""
    probe = subprocess.Popen([sys.executable, '-c', DBUS_PROBE], env=desktop.env,
                             stdout=subprocess.PIPE, text=True)
    samples = []

    def loop():
        for line in probe.stdout:
            began, took = line.split()
            samples.append((float(began), float(took)))
    threading.Thread(target=loop, daemon=True).start()
    return probe, samples


def rtf_text(source):
    """The text of a simple RTF file: its characters without control words and groups of
    their own (font tables and the like), a paragraph or line break as a line feed."""
    text = []
    depth = 0
    skipped = None
    i = 0
    control = re.compile(r'\\([a-z]+)(-?\d+)? ?|\\\'([0-9a-f]{2})|\\(.)', re.S)
    while i < len(source):
        c = source[i]
        if c == '{':
            depth += 1
            if skipped is None and re.match(r'\{\\(\*|fonttbl|colortbl|stylesheet|info)', source[i:]):
                skipped = depth
            i += 1
        elif c == '}':
            if skipped == depth:
                skipped = None
            depth -= 1
            i += 1
        elif c == '\\':
            m = control.match(source, i)
            i = m.end()
            if skipped is not None:
                continue
            if m.group(1) in ('par', 'line'):
                text.append('\n')
            elif m.group(3):
                text.append(bytes([int(m.group(3), 16)]).decode('cp1252'))
            elif m.group(4) and m.group(4) in '\\{}':
                text.append(m.group(4))
        elif c in '\r\n':
            i += 1
        else:
            if skipped is None:
                text.append(c)
            i += 1
    return ''.join(text)


def open_type_and_save(desktop, app, name, words):
    path = desktop.write_file(name, HEADER + WORD * words + '}')
    started = time.monotonic()
    # A second launch hands the file to the running program, as a file manager does.
    desktop.start_program('vermilox7', path)
    window = app.window(name, timeout=OPENS_WITHIN + 10)
    opened = time.monotonic()
    log(f'{name}: the window after {opened - started:.1f} s')
    mark = lambda what: log(f'{name}: {what} at {time.monotonic() - started:.1f} s')
    check(opened - started <= OPENS_WITHIN,
          f'{name} took {opened - started:.1f} s to open (at most {OPENS_WITHIN:.0f} s)')
    view = desktop.find(window, role='text')
    text = view.acc.get_text_iface()
    # Only the start of the text is asked for: the length of a rich text, or a place far in it,
    # Qt's accessible text view finds by laying the text out up to there, at once.
    wait_until(lambda: text.get_text(0, 2 * len(WORD)) == 2 * WORD, 30, f'the text of {name}')
    mark('the text')
    window.activate()
    # Into the text (below the ruler), then to its very end: the view scrolls there.
    view.click(at=(0.3, 0.6))
    desktop.key('ctrl+End')
    desktop.type(TYPED)

    # The end is read once the caret is there, past the characters of the text (the view counts
    # the breaks it only shows among them), and so the text is laid out up to it.
    wait_until(lambda: text.get_caret_offset() >= len(WORD) * words + len(TYPED), 30,
               f'the caret at the end of {name}')
    count = text.get_character_count()
    check_equal(text.get_text(count - len(WORD) - len(TYPED), count), WORD + TYPED,
                f'the end of {name} after typing')
    mark('typed')
    written = os.path.getmtime(path)
    desktop.key('ctrl+s')
    wait_until(lambda: os.path.getmtime(path) != written, 30, f'{name} to be saved')
    mark('saved')
    # The file is written whole before it takes the place of the old one.
    with open(path, encoding='latin-1') as f:
        saved = rtf_text(f.read())
    expected = WORD * words + TYPED
    check_equal(saved[-20:], expected[-20:], f'the end of the saved {name}')
    check(saved == expected, f'the saved {name} does not hold the paragraph with the typed '
          f'text at its end: {len(saved)} characters, {saved.count(chr(10))} line breaks')
    return started, time.monotonic()


@journey
def main(desktop):
    small = desktop.write_file('small.txt', 'a small text to probe\n')
    app = desktop.start_program('vermilox7', small)
    app.window('small.txt')
    probe, samples = start_probe(desktop, app.pid)
    dbus_probe, dbus_samples = start_dbus_probe(desktop)
    try:
        wait_until(lambda: len(samples) > 3 and len(dbus_samples) > 3, 20, 'the probes to answer')
        spans = [open_type_and_save(desktop, app, name, words) for name, words in FILES]
    finally:
        probe.kill()
        dbus_probe.kill()
    started, ended = spans[0][0], spans[-1][1]
    for what, taken in (('AT-SPI', samples), ('D-Bus', dbus_samples)):
        worst = sorted(taken, key=lambda s: -s[1])[:4]
        log(f'the longest waits of {what}: '
            + ', '.join(f'{t * 1000:.0f} ms at {b - started:.1f} s' for b, t in worst))
    dbus_stall = longest_stall(dbus_samples, started, ended)
    check(dbus_stall <= LONGEST_DBUS_WAIT,
          f'a D-Bus question waited {dbus_stall * 1000:.0f} ms for its answer (at most '
          f'{LONGEST_DBUS_WAIT * 1000:.0f} ms)')
    check_answered(samples, started, ended, LONGEST_WAIT, LONGEST_ANY_WAIT)
    check(app.running(), 'the program ended')
    desktop.key('ctrl+q')
    app.wait_exit(30)
