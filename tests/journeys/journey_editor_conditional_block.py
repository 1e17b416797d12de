#!/usr/bin/env python3
"""A conditional block built in the cleaner editor (a step dragged into it) cleans the lines it
matches; the Cleaner menu of the editor's menu bar disables the whole block, and the cleaner then
leaves them alone while the step after the block still runs."""

from cleanereditor import add_step, new_cleaner
from harness import check_equal, journey, wait_until

NAME = 'Cat Block'


def clean(desktop, cleaner):
    return desktop.run('textapply', '--cleaner', cleaner, input='cat\nbird\n').stdout


@journey
def main(desktop):
    editor, window = new_cleaner(desktop, NAME)
    # The conditional start brings its End If with it.
    add_step(desktop, window, 'if line', 'If Line Matches', row='If Line Matches')
    end = desktop.find(window, 'End If', 'label')
    desktop.beside(window, 'Find:').click()
    desktop.type('cat')

    # Find & Replace dragged from the source list onto the End If's upper half lands inside.
    search = desktop.find_all(window, role='text')[1]
    search.click()
    desktop.key('ctrl+a')
    desktop.type('find & replace')
    source = desktop.find_all(window, role='table')[1]
    row = wait_until(lambda: source.find_all('Find & Replace', 'table cell')[1], 5,
                     'the Find & Replace row')
    desktop.drag(row, end.point(0.5, 0.1))
    wait_until(lambda: desktop.find_all(window, 'Find & Replace', 'label'), 10,
               'a Find & Replace step after the drag')
    desktop.beside(window, 'Find:', nth=1).click()
    desktop.type('cat')
    desktop.beside(window, 'Replace:').click()
    desktop.type('dog')
    add_step(desktop, window, 'uppercase', 'Apply Cleaner')
    titles = [label.name for label in desktop.find_all(window, role='label')
              if label.name in ('If Line Matches', 'Find & Replace', 'End If')]
    check_equal(titles, ['If Line Matches', 'Find & Replace', 'End If'], 'the block, top down')

    # A copy keeps the block as it is; in the cleaner itself the Cleaner menu disables it.
    desktop.find(window, 'Duplicate', 'push button').click()
    cleaners = desktop.find_all(window, role='table')[0]
    copy = wait_until(lambda: [cell.name for cell in cleaners.find_all(role='table cell')
                               if cell.name not in ('', NAME)], 5, 'the copy in the cleaner list')[0]
    desktop.find(cleaners, NAME, 'table cell').click()
    desktop.find(window, 'If Line Matches', 'label').click()
    desktop.choose_menu(window, 'Cleaner/Disable Conditional Block')
    for title in ('If Line Matches', 'Find & Replace', 'End If'):
        desktop.find(window, f'{title} - Disabled', 'label')
    desktop.find(window, 'Apply Cleaner: UPPERCASE', 'label')
    window.close()
    editor.wait_exit()

    check_equal(clean(desktop, copy), 'DOG\nBIRD\n', 'the text the copy cleaned')
    check_equal(clean(desktop, NAME), 'CAT\nBIRD\n', 'the text the cleaner without its block cleaned')
