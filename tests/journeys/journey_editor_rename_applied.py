#!/usr/bin/env python3
"""A cleaner applies another, chosen in its Apply Cleaner step's pop-up; renaming the other one
in the cleaner list keeps the step running it: textapply still cleans with it, and the step
shows the new name."""

from cleanereditor import add_cleaner, add_find_replace, add_step, new_cleaner, rename_cleaner
from harness import check_equal, journey


@journey
def main(desktop):
    editor, window = new_cleaner(desktop, 'Target Cleaner')
    add_find_replace(desktop, window, 'cat', 'dog')

    add_cleaner(desktop, window, 'Applier')
    add_step(desktop, window, 'apply cleaner', 'Apply Cleaner', row='Apply Cleaner')
    popup = desktop.find(window, 'None', 'combo box')
    popup.click()
    # The list is longer than the screen: its keyboard search finds the cleaner.
    desktop.find(popup, 'None', 'list item')
    desktop.type('Target Cleaner')
    desktop.key('Return')
    desktop.find(window, 'Apply Cleaner: Target Cleaner', 'label')

    rename_cleaner(desktop, window, 'Target Cleaner', 'Dog Maker')
    desktop.find(desktop.find_all(window, role='table')[0], 'Applier', 'table cell').click()
    desktop.find(window, 'Apply Cleaner: Dog Maker', 'label')
    desktop.find(window, 'Dog Maker', 'combo box')
    window.close()
    editor.wait_exit()
    check_equal(desktop.run('textapply', '--cleaner', 'Applier', input='cat').stdout, 'dog',
                'the text Applier cleaned')
