#!/usr/bin/env python3
"""Ctrl+S and at once Ctrl+Z on a 20 MB plain document: the file holds what was saved, the
window the text before the typing, and the window knows the two differ: its title shows the
unsaved mark and closing asks."""

from documents import save_then_undo
from harness import journey

LINE = 'Permission is hereby granted, free of charge, to any person obtaining a copy.\n'


@journey
def main(desktop):
    save_then_undo(desktop, 'large.txt', LINE * (20 * 1024 * 1024 // len(LINE)), 'Permission')
