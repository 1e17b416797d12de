#!/usr/bin/env python3
"""The Markdown preview window closed through the window manager comes back with the next
preview and draws its page again, the way every preview reaches it (textapply here)."""

from harness import check, check_equal, journey
from journey_engine_markdown_preview import drawn_heading, preview_frame


@journey
def main(desktop):
    desktop.run('textapply', '--list')  # starts the engine the way the tools do
    shown = desktop.run('textapply', '--cleaner', '#MARKDOWN_TEXT_PREVIEW', input='# Alpha\n')
    check_equal(shown.stdout, '# Alpha\n', 'the text the preview leaves as it is')
    frame, source = preview_frame(desktop)
    picture = drawn_heading(desktop, frame, source, 'Alpha', None)

    # Closed as a person closes it: Alt+F4 of the window manager.
    window = desktop.window('Markdown Preview')
    window.close_and_wait()

    desktop.run('textapply', '--cleaner', '#MARKDOWN_TEXT_PREVIEW', input='# Beta\n')
    frame, source = preview_frame(desktop)
    picture = drawn_heading(desktop, frame, source, 'Beta', picture)

    # And once more, closed by the close button of its title bar this time.
    window = desktop.window('Markdown Preview')
    window.activate()
    left, top, width, _ = window.frame()
    title_bar = window.decorations()[2]
    check(title_bar > 0, 'a title bar drawn by the window manager')
    desktop.click(left + width - title_bar // 2 - 2, top + title_bar // 2)
    window.wait_closed()
    desktop.run('textapply', '--cleaner', '#MARKDOWN_TEXT_PREVIEW', input='# Gamma\n')
    frame, source = preview_frame(desktop)
    drawn_heading(desktop, frame, source, 'Gamma', picture)
