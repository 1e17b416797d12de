"""Whether vermilox7's GUI thread answers its D-Bus callers: a thread of the journey calls a
scripting method, which the program answers from its GUI thread, every 100 ms, as a shell script
would with gdbus, and notes how long each call took and how much of that the GUI thread spent
working. Calls are made only once the program owns its bus name."""

import subprocess
import threading
import time

from harness import check, log
from probe import busy_stall, gui_thread_cpu

CALL = ['gdbus', 'call', '--session', '--dest', 'com.quillfen.vermilox7', '--object-path',
        '/com/quillfen/vermilox7/Scripting', '--method',
        'com.quillfen.vermilox7.Scripting.TokenToName', '#CONVERT_TO_UPPERCASE']
# The longest a call may wait for the program's own work, and in all on a loaded machine.
LONGEST_CALL = 1.0
LONGEST_ANY_CALL = 5.0
# Asked first while the program starts: a call to a name nobody owns would have the bus start
# another instance of the program.
OWNED = ['gdbus', 'call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path',
         '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.NameHasOwner',
         'com.quillfen.vermilox7']


class BusProbe:
    """Calls TokenToName of the program `pid` until stopped; `calls` holds (began, took, busy)
    of every answered call, in seconds."""

    def __init__(self, desktop, pid, interval=0.1, timeout=60):
        self.calls = []
        self._calling = None  # (began, GUI thread time then) of the call under way
        self._stop = threading.Event()

        def loop():
            while not self._stop.is_set():
                if not self.calls and 'true' not in subprocess.run(
                        OWNED, env=desktop.env, capture_output=True, text=True).stdout:
                    self._stop.wait(interval)
                    continue
                began, cpu = time.monotonic(), gui_thread_cpu(pid)
                self._calling = (began, cpu)
                result = subprocess.run([*CALL, '--timeout', str(timeout)], env=desktop.env,
                                        capture_output=True, text=True)
                took = time.monotonic() - began
                if result.returncode == 0 and 'UPPERCASE' in result.stdout:
                    self.calls.append((began, took, gui_thread_cpu(pid) - cpu))
                self._calling = None
                self._stop.wait(max(0.0, interval - took))
        self._pid = pid
        self._thread = threading.Thread(target=loop, daemon=True)
        self._thread.start()

    def answered(self):
        return len(self.calls)

    def _waits(self, since):
        waits = [(took, busy) for began, took, busy in self.calls if began + took >= since]
        calling = self._calling
        if calling is not None:
            waits.append((time.monotonic() - calling[0], gui_thread_cpu(self._pid) - calling[1]))
        return waits

    def longest(self, since=0.0):
        """The longest call that ended after `since` (a time.monotonic() value), or is still
        waiting for its answer, in seconds."""
        return max((took for took, busy in self._waits(since)), default=0.0)

    def longest_busy(self, since=0.0):
        """The same, counting of each wait only what the GUI thread spent working (busy_stall):
        a loaded machine that keeps the program from a processor stretches the rest."""
        return max((busy_stall(took, busy) for took, busy in self._waits(since)), default=0.0)

    def check_answers(self, since=0.0):
        """Fails the journey when a call that ended after `since`, or is still waiting, waited
        longer than LONGEST_CALL for the program's own work or LONGEST_ANY_CALL in all."""
        check(self.answered() > 0, 'the program never answered a D-Bus call')
        busy, whole = self.longest_busy(since), self.longest(since)
        log(f'the longest D-Bus call {whole * 1000:.0f} ms, of the program\'s own work '
            f'{busy * 1000:.0f} ms')
        check(busy <= LONGEST_CALL,
              f'a D-Bus call waited {busy:.1f} s for the program (at most {LONGEST_CALL} s)')
        check(whole <= LONGEST_ANY_CALL,
              f'a D-Bus call took {whole:.1f} s (at most {LONGEST_ANY_CALL} s on a loaded machine)')

    def stop(self):
        self._stop.set()
        self._thread.join(2)
