#!/usr/bin/env python3
"""The preferences by keyboard alone: Tab reaches the pane bar, Space opens the New Document
pane, whose controls choose plain text and a plain-text font size; Escape closes the window.
The next new document is plain text in that size; Ctrl+W closes the preferences as well."""

import re

from harness import _atspi, check, check_equal, journey, wait_until

SIZE = 21


def focus_by_tab(desktop, widget, what, limit=40):
    """Presses Tab until the widget has the focus."""
    for _ in range(limit):
        if 'focused' in widget.states():
            return
        desktop.key('Tab')
    wait_until(lambda: 'focused' in widget.states(), 2, f'Tab to reach {what}')


@journey
def main(desktop):
    app = desktop.start_program('vermilox7')
    workspace = app.window('Clipboard Workspace')
    workspace.activate()
    desktop.key('ctrl+comma')
    prefs = app.window(re.compile('.* Preferences'))

    pane = desktop.find(prefs, 'New Document', 'check box')
    focus_by_tab(desktop, pane, 'the New Document pane in the pane bar')
    desktop.key('space')
    wait_until(lambda: prefs.title() == 'New Document Preferences', 5, 'the New Document pane')

    form = desktop.find(prefs, 'Rich text', 'combo box')
    focus_by_tab(desktop, form, 'the kind of new documents')
    desktop.type('P')
    wait_until(lambda: desktop.find(prefs, role='combo box').name == 'Plain text', 5,
               'plain text for new documents')

    change = desktop.find_all(prefs, 'Change...', 'push button')[0]
    focus_by_tab(desktop, change, 'the plain-text font\'s Change button')
    desktop.key('space')
    fonts = app.window('Select Font')
    desktop.find(fonts, 'Size', 'text')
    # The size field by its label's mnemonic.
    desktop.key('alt+s')
    desktop.key('ctrl+a')
    desktop.type(str(SIZE))
    desktop.key('Return')
    fonts.wait_closed()
    field = desktop.find(prefs, re.compile(rf'.* {SIZE}'), 'label')
    check(field.name.endswith(f' {SIZE}'), f'the pane shows {field.name!r}')

    desktop.key('Escape')
    prefs.wait_closed()

    workspace.activate()
    desktop.key('ctrl+n')
    document = app.window('Untitled')
    view = desktop.find(document, role='text')
    document.activate()
    desktop.type('x')
    wait_until(lambda: view.text() == 'x', 5, 'the typed text')
    Atspi = _atspi()
    attributes, _, _ = Atspi.Text.get_attribute_run(view.acc, 0, True)
    check_equal(str(attributes.get('size', '')).removesuffix('pt').split('.')[0], str(SIZE),
                f'the new document\'s font size (attributes {attributes})')

    # Ctrl+W closes the preferences too.
    workspace.activate()
    desktop.key('ctrl+comma')
    prefs = app.window('New Document Preferences')
    prefs.activate()
    desktop.key('ctrl+w')
    prefs.wait_closed()
