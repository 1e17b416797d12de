#!/usr/bin/env python3
"""The floating Find panel (Edit ▸ Find ▸ Find Panel…) searches the document window that was
active last: "the" typed into the panel's own field and Return select the first match there,
Return again the next one; the other document is left alone."""

from harness import _atspi, check, check_equal, journey, wait_until

FIRST = 'Nothing to look for in here.\n'
SECOND = 'Over there is the place.\nAnd then the end.\n'


def selection(view):
    """The selected range of a text control, as AT-SPI reports it, or None."""
    Atspi = _atspi()
    if Atspi.Text.get_n_selections(view.acc) < 1:
        return None
    selected = Atspi.Text.get_selection(view.acc, 0)
    return (selected.start_offset, selected.end_offset) if selected.end_offset > selected.start_offset else None


@journey
def main(desktop):
    first = desktop.write_file('first.txt', FIRST)
    second = desktop.write_file('second.txt', SECOND)
    # The document searched is opened first, so that neither the newest window nor the one
    # in front by chance stands in for the last active one.
    app = desktop.start_program('vermilox7', second, first)
    first_window = app.window('first.txt')
    first_view = desktop.find(first_window, role='text')
    window = app.window('second.txt')
    view = desktop.find(window, role='text')
    wait_until(lambda: view.text() == SECOND, 10, 'the second document to show its file')

    # The second document is the one worked in last.
    first_window.activate()
    window.activate()
    view.click(at=(5, 5))
    desktop.key('ctrl+Home')
    desktop.choose_menu(window, 'Edit/Find/Find Panel\u2026')
    panel = app.window('Find')
    wait_until(lambda: desktop.active_window_id() == panel.id, 5, 'the Find panel to be active')
    field = desktop.find(panel, role='text')
    wait_until(lambda: 'focused' in field.states(), 5, "the focus in the panel's find field")

    desktop.type('the')
    wait_until(lambda: field.text() == 'the', 5, 'the typed text in the find field')
    desktop.key('Return')
    found = wait_until(lambda: selection(view), 5, 'a selection in the document')
    check_equal(found, (SECOND.index('the'), SECOND.index('the') + 3), 'the first match selected')
    check_equal(desktop.active_window_id(), panel.id, 'the panel still active after the search')

    desktop.key('Return')
    following = SECOND.index('the', found[1])
    wait_until(lambda: selection(view) == (following, following + 3), 5,
               'Return again to select the next match')
    check(selection(first_view) is None, 'nothing selected in the other document')
    check("Couldn't find" not in app.log_text(), 'the search found its text object')
