"""Whether a program's window answers: a second process asks a text view of the program for its
caret every 50 ms over AT-SPI, which the program answers from its GUI thread, and notes how long
each answer took (the journeys and the window benchmarks share it)."""

import inspect
import os
import subprocess
import sys


def gui_thread_cpu(pid):
    """Seconds of processor time the GUI (first) thread of the program `pid` has used."""
    try:
        with open(f'/proc/{pid}/task/{pid}/stat') as f:
            fields = f.read().rsplit(')', 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')
    except (OSError, IndexError, ValueError):
        return 0.0


PROBE = inspect.getsource(gui_thread_cpu) + r'''
import os, sys, time
import gi
gi.require_version('Atspi', '2.0')
from gi.repository import Atspi
Atspi.init()
pid = int(sys.argv[1])

def text_view():
    """A text view of the program, to ask: the one holding the most characters (the document's
    rather than a find field), or the first met while none holds any."""
    desktop = Atspi.get_desktop(0)
    best, most = None, -1
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_process_id() != pid:
            continue
        stack = [app]
        while stack:
            node = stack.pop()
            text = node.get_text_iface() if node.get_role_name() == 'text' else None
            if text is not None and text.get_character_count() > most:
                best, most = node, text.get_character_count()
            stack.extend(node.get_child_at_index(j) for j in range(node.get_child_count()))
    return best

view = None
while view is None:
    view = text_view()
    time.sleep(0.05)
print('ready', flush=True)
text = view.get_text_iface()

while True:
    cpu = gui_thread_cpu(pid)
    started = time.monotonic()
    try:
        text.get_caret_offset()
    except Exception:
        pass
    ended = time.monotonic()
    print(f'{started:.4f} {ended - started:.4f} {gui_thread_cpu(pid) - cpu:.3f}', flush=True)
    time.sleep(max(0.0, 0.05 - (ended - started)))
'''


class Samples(list):
    """The answers, as (began, took) in seconds; `busy[i]` is how much of the i-th wait the GUI
    thread spent working, as against waiting for a processor on a loaded machine."""

    def __init__(self):
        super().__init__()
        self.busy = []


def start_probe(desktop, pid):
    """Starts the probe on the program `pid` once it has a text view; the probe process and the
    list its answers go to, as (began, took) in seconds, from a thread of their own."""
    import threading
    probe = subprocess.Popen([sys.executable, '-c', PROBE, str(pid)], env=desktop.env,
                             stdout=subprocess.PIPE, text=True)
    assert probe.stdout.readline().strip() == 'ready'
    samples = Samples()

    def loop():
        for line in probe.stdout:
            began, took, cpu = line.split()
            samples.busy.append(float(cpu))
            samples.append((float(began), float(took)))
    threading.Thread(target=loop, daemon=True).start()
    return probe, samples


def longest_stall(samples, start, end):
    """The longest wait for an answer that began or ended between start and end, in seconds."""
    worst = 0.0
    for began, took in samples:
        if began + took >= start and began <= end:
            worst = max(worst, took)
    return worst


# A thread's processor time is counted in ticks of 10 ms: read before and after a wait, it may
# fall short of the work by up to two.
CPU_TICKS = 0.020


def busy_stall(took, busy):
    """How long a wait of `took` seconds, during which the GUI thread worked `busy` seconds,
    held the window: nothing unless the thread worked for at least half of it (else a busy
    machine kept the program from a processor, which the benchmarks measure on a quiet
    machine), and no more than the thread worked (a loaded machine stretches the rest)."""
    if busy < took / 2:
        return 0.0
    return min(took, busy + CPU_TICKS)


def longest_busy_stall(samples, start, end):
    """The longest time between start and end that a wait held the window (busy_stall). Only
    waits of more than a few ticks tell."""
    worst = 0.0
    for (began, took), busy in zip(samples, samples.busy):
        if began + took >= start and began <= end:
            worst = max(worst, busy_stall(took, busy))
    return worst


def check_answered(samples, start, end, longest=0.100, longest_any=2.0):
    """Fails the journey when, between start and end, a wait of the probe held the window longer
    than `longest` (busy_stall), or any wait lasted longer than `longest_any`, however loaded
    the machine. The two longest, in seconds."""
    from harness import check
    stall = longest_busy_stall(samples, start, end)
    any_stall = longest_stall(samples, start, end)
    check(stall <= longest,
          f'the window left the probe waiting {stall * 1000:.0f} ms while it worked (at most '
          f'{longest * 1000:.0f} ms)')
    check(any_stall <= longest_any,
          f'the window left the probe waiting {any_stall * 1000:.0f} ms (at most '
          f'{longest_any * 1000:.0f} ms on a loaded machine)')
    return stall, any_stall
