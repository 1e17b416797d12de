#!/usr/bin/env python3
"""Runs vxmarkdown and peer converters on the same files in paired runs and prints, per file,
the minimum and median wall-clock time and the median peak memory of each program, and for
vxmarkdown the ratios of its time to the first peer's in the same pair (min and median over the
pairs: below 1 it is the faster) and of its median peak memory to the peer's.

Usage: measure.py VXMARKDOWN PAIRS LABEL=FILE... [-- PEER-COMMAND...]
Peers default to "cmark --smart". Each pair runs the peer and vxmarkdown back to back (the
order alternates), so that a change in the machine's load hits both sides of a ratio alike."""

import os
import shutil
import statistics
import subprocess
import sys
import time


def run(command, path):
    """Wall-clock seconds and peak resident memory (KB) of one run."""
    with open(path, 'rb') as source, open(os.devnull, 'wb') as sink:
        start = time.perf_counter()
        child = subprocess.Popen(command, stdin=source, stdout=sink)
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - start
    if status != 0:
        raise SystemExit(f'{command[0]} failed on {path} (status {status})')
    return elapsed, usage.ru_maxrss


def main(argv):
    if len(argv) < 4:
        raise SystemExit(__doc__)
    tool, pairs = argv[1], int(argv[2])
    rest = argv[3:]
    peers = [['cmark', '--smart']]
    if '--' in rest:
        at = rest.index('--')
        rest, peers = rest[:at], [rest[at + 1:]]
    files = [item.split('=', 1) for item in rest]
    peers = [p for p in peers if shutil.which(p[0])]
    print(f'{"input":<18} {"MB":>6} {"program":<12} {"min s":>7} {"median s":>8} {"MB/s":>7}'
          f' {"peak MB":>8} {"time ratio min/med":>18} {"memory ratio":>12}')
    for label, path in files:
        size = os.path.getsize(path)
        programs = [('vxmarkdown', [tool])] + [(p[0], p) for p in peers]
        times = {name: [] for name, _ in programs}
        memory = {name: [] for name, _ in programs}
        ratios = []
        for i in range(pairs):
            order = programs if i % 2 == 0 else list(reversed(programs))
            pair = {}
            for name, command in order:
                seconds, rss = run(command, path)
                times[name].append(seconds)
                memory[name].append(rss)
                pair[name] = seconds
            if len(programs) > 1:
                ratios.append(pair['vxmarkdown'] / pair[programs[1][0]])
        peer_rss = statistics.median(memory[programs[1][0]]) if len(programs) > 1 else 0
        for name, _ in programs:
            seconds = statistics.median(times[name])
            rss = statistics.median(memory[name])
            ratio = memory_ratio = ''
            if name == 'vxmarkdown' and ratios:
                ratio = f'{min(ratios):.2f}/{statistics.median(ratios):.2f}'
                memory_ratio = f'{rss / peer_rss:.2f}'
            print(f'{label:<18} {size / 1e6:6.2f} {name:<12} {min(times[name]):7.3f} {seconds:8.3f}'
                  f' {size / 1e6 / seconds:7.2f} {rss / 1024:8.1f} {ratio:>18} {memory_ratio:>12}')
    if not peers:
        print('(no peer found: install the Debian package cmark to compare)')


if __name__ == '__main__':
    main(sys.argv)
