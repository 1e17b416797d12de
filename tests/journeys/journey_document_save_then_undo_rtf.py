#!/usr/bin/env python3
"""Ctrl+S and at once Ctrl+Z on a long RTF document: the file holds what was saved, the window
the text before the typing, and the window knows the two differ: its title shows the unsaved
mark and closing asks, on 20 MB of RTF."""

from documents import save_then_undo
from harness import journey

HEADER = r'{\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Helvetica;}}\f0\fs24 '
PARAGRAPH = r'Permission is hereby granted, {\b free} of charge, to any person.\par' + '\n'


@journey
def main(desktop):
    body = PARAGRAPH * (20 * 1000 * 1000 // len(PARAGRAPH))
    save_then_undo(desktop, 'large.rtf', HEADER + body + '}', 'Permission')
