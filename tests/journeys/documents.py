"""What the journeys through document windows share: the lines of text a view draws, measured in
its pixels, the zoom pop-up of a window, the alerts a document asks its questions in, Save As,
and pictures to put into a document."""

import os
import re
import struct
import zlib

from harness import check, wait_until

# Two lines of rich text in two fonts and sizes of their own, none of them a new document's.
RICH_SAMPLE = (r'{\rtf1\ansi\deff0{\fonttbl{\f0\froman Times New Roman;}{\f1\fswiss Arial;}}'
               r'\f0\fs36 Hyper Bog\par\f1\fs24 Quay Hum\par}')

# A pixel darker than this (the sum of its red, green and blue) is ink of the text; the blue of
# invisibles and the grey of frames are lighter.
_INK = 3 * 170
# A row is part of a line when it holds at least this many ink pixels: the caret, one pixel
# wide, never makes a line of its own.
_ROW_INK = 3
# Rows of a line that hold next to no ink (the thin strokes between a letter's body and its
# descender, in a light font) do not split it in two.
_GAP = 2


def ink_lines(desktop, view, shot='lines.png'):
    """The lines of text drawn in a text control, from the pixels of the screen: for each band
    of rows holding ink, top to bottom, (top, bottom, left, right) inside the control."""
    x, y, w, h = text_area(view).extents()
    # The vertical scroller is not text.
    inset, scroller = 1, 20
    width, height, rows = desktop.pixels((x + inset, y + inset, w - 2 * inset - scroller,
                                          h - 2 * inset), shot)
    lines, band = [], None
    for top, row in enumerate(rows):
        ink = [i for i, (r, g, b) in enumerate(row) if r + g + b < _INK]
        if len(ink) >= _ROW_INK:
            if band is None:
                band = [top, top, ink[0], ink[-1]]
            else:
                band[1], band[2], band[3] = top, min(band[2], ink[0]), max(band[3], ink[-1])
        elif band is not None and top - band[1] > _GAP:
            lines.append(tuple(band))
            band = None
    if band is not None:
        lines.append(tuple(band))
    return lines


def text_area(view):
    """The part of a text control the text is drawn in (its viewport): the largest showing part
    of it, below its ruler and format bar."""
    areas = [part for part in view.children() if part.role == 'filler' and part.showing()]
    return max(areas, key=lambda part: part.extents()[2] * part.extents()[3], default=view)


def describe(lines):
    return ', '.join(f'rows {t}-{b} columns {l}-{r}' for t, b, l, r in lines) or 'no ink'


def zoom_popup(desktop, window):
    return desktop.find(window, re.compile(r'\d+%'), 'combo box')


def choose_zoom(desktop, window, percent):
    """Chooses a zoom step ("200%") in the window's zoom pop-up, from the keyboard as a person
    does on a closed pop-up: the keys typed choose the item they start."""
    popup = zoom_popup(desktop, window)
    popup.click()
    desktop.key('Escape')
    desktop.type(percent)
    wait_until(lambda: popup.name == percent, 5, f'the zoom pop-up to show {percent}')


def check_zoom_doubles(desktop, window, view, what, lines=2):
    """Zooms the window to 200 % and checks, in the pixels of the view, that each of its first
    `lines` lines of text is drawn twice as high and twice as wide, and twice as far from the
    next. Returns the lines at 100 % and at 200 %."""
    window.activate()
    before = wait_until(lambda: (found := ink_lines(desktop, view, f'{what}-100.png'))
                        and len(found) >= lines and found, 10, f'{lines} lines of {what} drawn')
    choose_zoom(desktop, window, '200%')

    def zoomed():
        found = ink_lines(desktop, view, f'{what}-200.png')
        if len(found) >= lines and found[0][1] - found[0][0] > 1.5 * (before[0][1] - before[0][0]):
            return found
        return None
    after = wait_until(zoomed, 10, f'{what} drawn larger at 200 % (at 100 %: {describe(before)})')

    def ratio(measure, i):
        return measure(after[i]) / max(1, measure(before[i]))
    height = lambda line: line[1] - line[0] + 1
    width = lambda line: line[3] - line[2] + 1
    for i in range(lines):
        for name, measure, low, high in (('high', height, 1.75, 2.25),
                                         ('wide', width, 1.85, 2.15)):
            value = ratio(measure, i)
            check(low <= value <= high,
                  f'{what}: line {i + 1} is drawn {value:.2f} times as {name} at 200 % '
                  f'(100 %: {describe(before)}; 200 %: {describe(after)})')
    for i in range(lines - 1):
        pitch = (after[i + 1][0] - after[i][0]) / max(1, before[i + 1][0] - before[i][0])
        check(1.85 <= pitch <= 2.15,
              f'{what}: the distance from line {i + 1} to the next grew {pitch:.2f} times at '
              f'200 % (100 %: {describe(before)}; 200 %: {describe(after)})')
    return before, after


def png_bytes(width, height, rgb):
    """A PNG picture of one colour."""
    row = b'\x00' + bytes(rgb) * width
    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data
                + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b'\x89PNG\r\n\x1a\n'
            + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(row * height)) + chunk(b'IEND', b''))


def deep_list_html(levels=50_000):
    """HTML of `levels` lists in lists around 'deep text', between a paragraph 'Before' and a
    paragraph 'After', as a hostile page or program may put on the clipboard."""
    return ('<html><body><p>Before</p>' + '<ul><li>' * levels + 'deep text'
            + '</li></ul>' * levels + '<p>After</p></body></html>')


def new_rich_document(desktop):
    """Starts the application on a small rich document and makes a new rich document from its
    File menu: the application, the new document's window and its text view."""
    start = desktop.write_file('start.rtf', r'{\rtf1\ansi Start\par}')
    app = desktop.start_program('vermilox7', start)
    window, _ = document_window(desktop, app, 'start.rtf')
    desktop.choose_menu(window, 'File/New Rich Text Document')
    window = app.window(re.compile(r'Untitled.*'))
    return app, window, desktop.find(window, role='text')


def save_as(desktop, program, window, path, kind=None):
    """Saves the document of the window with Save As under `path` (without its extension),
    in the format whose name starts with `kind` ("Word") or the one the panel proposes."""
    desktop.choose_menu(window, 'File/Save As\u2026')
    panel = program.window('Save As')
    if kind:
        kinds = desktop.find(panel, re.compile(r'.*\(\*\.\w+\)'), 'combo box')
        kinds.click()
        desktop.key('Escape')
        desktop.type(kind)
        wait_until(lambda: desktop.find_all(panel, re.compile(re.escape(kind) + r'.*\(\*\.\w+\)'),
                                            'combo box', limit=1),
                   5, f'{kind} to be the format')
    desktop.beside(panel, 'File name:', role='text').click()
    desktop.key('ctrl+a')
    desktop.type(path)
    desktop.key('Return')
    panel.wait_closed()


def read_bytes(path):
    with open(path, 'rb') as f:
        return f.read()


def document_window(desktop, program, title, text=None):
    """The window of a document (its title: a text or a regular expression) and its text
    view, once the view shows `text` (some text when None)."""
    window = program.window(title)
    view = desktop.find(window, role='text')
    wait_until(lambda: view.text() == text if text is not None else view.text().strip(), 10,
               f'the text of {window.title()} in its window')
    return window, view


def alert(desktop, program, text, timeout=10):
    """The alert of `program` one of whose texts holds `text` (a regular expression); waits for
    it to show."""
    pattern = re.compile(rf'(?s).*{text}.*')

    def look():
        for window in program.accessible().children():
            if window.role in ('alert', 'dialog') and window.showing() \
                    and window.find_all(pattern, 'label', limit=1):
                return window
        return None
    return wait_until(look, timeout, f'an alert saying {text!r}')


def answer(desktop, program, text, button):
    """Presses a button of the alert that says `text`, and waits for it to go."""
    shown = alert(desktop, program, text)
    desktop.find(shown, button, 'push button').click()
    wait_until(lambda: not shown.showing(), 10, f'the alert to close after {button!r}')


def edited(window):
    """Whether the window's title says its document has unsaved changes."""
    return window.title().endswith('*')


def save_then_undo(desktop, name, contents, first_words):
    """Types "NEW " at the start of a large document (`contents`, whose text starts with
    `first_words`), saves with Ctrl+S and at once undoes with Ctrl+Z: the file holds the typed
    words, the window shows the text without them and says it is edited, and closing asks."""
    path = desktop.write_file(name, contents)
    app = desktop.start_program('vermilox7', path)
    window = app.window(name, timeout=45)
    view = desktop.find(window, role='text')
    text = view.acc.get_text_iface()
    start = lambda: text.get_text(0, len('NEW ') + len(first_words))
    wait_until(lambda: start().startswith(first_words), 20, 'the start of the text')
    window.activate()
    # Into the text (below a rich text's ruler), then to its very start.
    view.click(at=(0.3, 0.6))
    desktop.key('ctrl+Home')
    desktop.type('NEW ')
    wait_until(lambda: start() == 'NEW ' + first_words, 10, 'the typed words')
    written = os.path.getmtime(path)
    desktop.key('ctrl+s', 'ctrl+z')
    wait_until(lambda: os.path.getmtime(path) != written, 30, 'the file to be saved')
    with open(path, 'rb') as saved:
        head = saved.read(4096)
    check(b'NEW ' + first_words.encode() in head, f'the saved file does not start with the '
          f'typed words: {head[:200]!r}')
    wait_until(lambda: start().startswith(first_words), 30, 'the undo to take the words back')
    wait_until(lambda: edited(window), 10, 'the title to show the text is not the one saved')
    window.activate()
    desktop.key('ctrl+w')
    question = 'Do you want to save the changes'
    answer(desktop, app, question, 'Cancel')
    check(edited(window), 'the window no longer shows it is edited after Cancel')
    app.process.kill()
    app.process.wait(10)


def red_area(desktop, widget, shot='red.png'):
    """Where red is drawn in a control (every red picture it shows, taken together): (x, y,
    width, height) on the screen; None when it shows none."""
    x, y, w, h = text_area(widget).extents()
    _, _, rows = desktop.pixels((x, y, w, h), shot)
    xs, ys = [], []
    for top, row in enumerate(rows):
        red = [i for i, (r, g, b) in enumerate(row) if r > 150 and g < 90 and b < 90]
        if red:
            xs += (red[0], red[-1])
            ys.append(top)
    if not ys:
        return None
    return x + min(xs), y + ys[0], max(xs) - min(xs) + 1, ys[-1] - ys[0] + 1


def red_box(desktop, widget):
    """The size (width, height) in screen pixels of the red drawn in a control; (0, 0) when
    it shows none."""
    area = red_area(desktop, widget)
    return area[2:] if area else (0, 0)
