#!/usr/bin/env python3
"""VermiloxMenu with a hot key for UPPERCASE: pressed over another application's field, the
selected text there is cleaned in place; and again with Num Lock on."""

import os
import plistlib

from harness import journey, wait_until

# Ctrl+Alt+U as the preferences store it: the key's code (U) and the Command and Option flags,
# which the desktop's Ctrl and Alt stand for.
HOT_KEY = {'code': 32, 'flags': 0x180000, 'action_type': 2, 'action_data': '#CONVERT_TO_UPPERCASE'}


def clean_with_hot_key(desktop, peer_window, field, text):
    peer_window.activate()
    field.click()
    desktop.key('ctrl+a')
    desktop.type(text)
    wait_until(lambda: field.text() == text, 5, 'the field to hold the typed text')
    desktop.key('ctrl+a', 'ctrl+alt+u')
    wait_until(lambda: field.text() == text.upper(), 15, f'{text.upper()!r} in the field')


@journey
def main(desktop):
    # VermiloxMenu's preferences panel is reached from its status item, which a bare window
    # manager has no panel for: its settings are written as the panel writes them.
    settings = os.path.join(desktop.env['XDG_CONFIG_HOME'], 'Vermilox', 'com.quillfen.VermiloxMenu.plist')
    os.makedirs(os.path.dirname(settings), exist_ok=True)
    with open(settings, 'wb') as f:
        plistlib.dump({'linkToVermilox': True, 'HotKeys2': [HOT_KEY]}, f)

    peer, field = desktop.start_peer('')
    peer_window = peer.window('Target')
    menu = desktop.start_program('VermiloxMenu')
    menu.window('Vermilox Palette')  # shown once its hot keys are registered

    clean_with_hot_key(desktop, peer_window, field, 'quiet words')
    was_on = desktop.num_lock()
    desktop.key('Num_Lock')
    try:
        wait_until(lambda: desktop.num_lock() != was_on, 5, 'Num Lock to change')
        clean_with_hot_key(desktop, peer_window, field, 'more quiet words')
    finally:
        if desktop.num_lock() != was_on:
            desktop.key('Num_Lock')
