#!/usr/bin/env python3
"""Rich text copied in a Qt text box, which offers it as HTML: vermilox7 started and quit with
no edit leaves the clipboard holding that HTML, bold and italic, and the same text box pastes it
back bold and italic."""

import subprocess
from html.parser import HTMLParser

from harness import _atspi, check, check_equal, journey, log, wait_until
from journey_workspace_clipboard_round_trip import clipboard_bytes, round_trip

HTML = 'Some <b>bold</b> and <i>italic</i>'
TEXT = 'Some bold and italic'


def clipboard_targets(desktop):
    return clipboard_bytes(desktop, 'TARGETS').decode(errors='replace').split()


def clipboard_html(desktop):
    return clipboard_bytes(desktop, 'text/html').decode(errors='replace')


class Styles(HTMLParser):
    """The words of an HTML page with whether each is shown bold and italic (by element or by
    style)."""

    def __init__(self):
        super().__init__()
        self.open, self.words = [], {}

    def handle_starttag(self, tag, attrs):
        style = (dict(attrs).get('style') or '').replace(' ', '').lower()
        weight = next((int(part.split(':')[1]) for part in style.split(';')
                       if part.startswith('font-weight:') and part.split(':')[1].isdigit()), 0)
        self.open.append((tag, tag in ('b', 'strong') or weight >= 600 or 'font-weight:bold' in style,
                          tag in ('i', 'em') or 'font-style:italic' in style))

    def handle_endtag(self, tag):
        while self.open:
            if self.open.pop()[0] == tag:
                break

    def handle_data(self, data):
        bold = any(b for _, b, _ in self.open)
        italic = any(i for _, _, i in self.open)
        if any(tag in ('style', 'head', 'title') for tag, _, _ in self.open):
            return
        for word in data.split():
            self.words[word] = (bold, italic)


def styles_of(html):
    parser = Styles()
    parser.feed(html)
    return parser.words


def pasted_styles(field):
    """(bold, italic) of each word of the text box, as it tells assistive technologies."""
    Atspi = _atspi()
    text = field.text()
    words = {}
    for word in TEXT.split():
        offset = text.index(word) + 1
        attributes = Atspi.Text.get_attribute_run(field.acc, offset, True)[0]
        weight = attributes.get('weight', attributes.get('font-weight', ''))
        style = attributes.get('style', attributes.get('font-style', ''))
        words[word] = (weight in ('bold', '700', '600') or (weight.isdigit() and int(weight) >= 600),
                       style == 'italic')
    return words


@journey
def main(desktop):
    expected = {'Some': (False, False), 'bold': (True, False), 'and': (False, False),
                'italic': (False, True)}
    peer = desktop.start_program('vxtargetwindow', '--rich', HTML, stdin=subprocess.PIPE)
    target = peer.window('Target')
    field = desktop.find(peer, role='text')
    target.activate()
    field.click()
    desktop.key('ctrl+a', 'ctrl+c')
    wait_until(lambda: 'text/html' in clipboard_targets(desktop), 10, 'the text box\'s HTML on the clipboard')
    check_equal(styles_of(clipboard_html(desktop)), expected, 'the words as the text box copied them')

    round_trip(desktop)
    check_equal(desktop.clipboard(), TEXT, 'the plain text after the quit')

    targets = wait_until(lambda: clipboard_targets(desktop) or None, 10, 'the clipboard after the quit')
    log('offered after the quit:', targets)
    check('text/html' in targets, f'the clipboard offers HTML after the quit: {targets}')
    check_equal(styles_of(clipboard_html(desktop)), expected, 'the words of the HTML after the quit')

    # The same text box pastes it as it copied it.
    target.activate()
    field.click()
    desktop.key('ctrl+a', 'Delete', 'ctrl+v')
    wait_until(lambda: field.text() == TEXT, 10, 'the pasted text in the text box')
    check_equal(pasted_styles(field), expected, 'the words pasted into the text box')
