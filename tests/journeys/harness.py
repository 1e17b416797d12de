"""The shared harness of the journeys: the suite's real programs driven by real X input.

A journey is one Python file, journey_<name>.py, holding one function decorated with
@journey. The decorator runs it in a Desktop of its own: private XDG folders and HOME, a private
session bus and accessibility bus, a window manager (openbox) on the X display, and the programs
of the build tree. The journey acts only as a person does (keys, mouse, menus, through xdotool's
XTest input), finds controls through AT-SPI by accessible name or by position in a window, and
checks results where a person would: files, the clipboard, another program's field, D-Bus
answers, pixels. On failure a screenshot of the display is saved beside the journey's log in its
output folder. Every process the journey started ends with it.
"""

import ctypes
import functools
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import traceback
import zlib

SKIP = 77  # ctest's SKIP_RETURN_CODE for the journeys
JOURNEY_SECONDS = 55  # a journey's whole budget; ctest's own timeout is a little longer


class JourneyFailed(AssertionError):
    pass


def log(*parts):
    print(time.strftime('%H:%M:%S'), *parts, flush=True)


def wait_until(condition, timeout=10.0, what='the condition', interval=0.03):
    """Asks `condition` until it gives something true, and returns that; fails after `timeout`."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = condition()
            if value:
                return value
        except JourneyFailed:
            raise
        except Exception as error:  # the thing asked about may not exist yet
            last_error = error
        if time.monotonic() > deadline:
            detail = f' (last error: {last_error})' if last_error else ''
            raise JourneyFailed(f'timed out after {timeout:g} s waiting for {what}{detail}')
        time.sleep(interval)


def check(condition, message):
    if not condition:
        raise JourneyFailed(message)


def check_equal(actual, expected, what='value'):
    if actual != expected:
        raise JourneyFailed(f'{what} differs\n  expected: {expected!r}\n  actual:   {actual!r}')


# --- processes ---------------------------------------------------------------------------------

_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1
_PR_SET_CHILD_SUBREAPER = 36


def _die_with_parent():
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def _descendants(root_pid):
    """The processes below `root_pid`, children before their parents' parents (leaves last)."""
    children = {}
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/stat', 'rb') as f:
                stat = f.read()
        except OSError:
            continue
        # The command name is in parentheses and may itself hold spaces or parentheses.
        fields = stat[stat.rfind(b')') + 2:].split()
        if fields[0] == b'Z':
            continue
        children.setdefault(int(fields[1]), []).append(int(entry))
    found, queue = [], [root_pid]
    while queue:
        for child in children.get(queue.pop(), []):
            found.append(child)
            queue.append(child)
    return found


def _process_name(pid):
    try:
        with open(f'/proc/{pid}/comm') as f:
            return f.read().strip()
    except OSError:
        return '?'


class Program:
    """A program the journey started; its standard output and error go to files in the output."""

    def __init__(self, desktop, name, args, stdin=None):
        self.desktop = desktop
        self.name = name
        path = desktop.program_path(name)
        self.log_path = desktop.output_file(f'{name}.log')
        self._log = open(self.log_path, 'ab')
        self.process = subprocess.Popen([path, *args], env=desktop.env, stdin=stdin,
                                        stdout=self._log, stderr=subprocess.STDOUT,
                                        preexec_fn=_die_with_parent, cwd=desktop.home)
        self.pid = self.process.pid
        log(f'started {name} {" ".join(args)} (pid {self.pid})')

    def running(self):
        return self.process.poll() is None

    def wait_exit(self, timeout=15.0):
        """Waits until the program ends by itself; its exit status."""
        wait_until(lambda: not self.running(), timeout, f'{self.name} to quit')
        self._log.close()
        return self.process.returncode

    def log_text(self):
        with open(self.log_path, 'rb') as f:
            return f.read().decode(errors='replace')

    def window(self, title, timeout=20.0):
        return self.desktop.window(title, pid=self.pid, timeout=timeout)

    def accessible(self, timeout=20.0):
        """The program's accessible application (AT-SPI)."""
        return self.desktop.accessible_application(self.pid, timeout)


# --- X windows and input ------------------------------------------------------------------------

def _xdotool(*args, check_status=True, timeout=10):
    result = subprocess.run(['xdotool', *map(str, args)], capture_output=True, text=True,
                            timeout=timeout)
    if check_status and result.returncode != 0:
        raise JourneyFailed(f'xdotool {" ".join(map(str, args))} failed: {result.stderr.strip()}')
    return result.stdout


class Window:
    """A top-level X window of a program, addressed by its X id."""

    def __init__(self, desktop, window_id, pid=None):
        self.desktop = desktop
        self.id = int(window_id)
        self.pid = pid

    def __repr__(self):
        return f'<window {self.id:#x} {self.title()!r}>'

    def title(self):
        return _xdotool('getwindowname', self.id, check_status=False).strip()

    def geometry(self):
        """(x, y, width, height) of the window's inside, in screen coordinates."""
        # xwininfo, not xdotool: under a reparenting window manager xdotool counts the title
        # bar into the position twice.
        out = subprocess.run(['xwininfo', '-id', str(self.id)], capture_output=True, text=True,
                             timeout=10).stdout
        values = dict(re.findall(r'^\s*(Absolute upper-left [XY]|Width|Height):\s*(-?\d+)', out, re.M))
        check(len(values) == 4, f'no geometry of window {self.id:#x}: {out.strip()}')
        return (int(values['Absolute upper-left X']), int(values['Absolute upper-left Y']),
                int(values['Width']), int(values['Height']))

    def decorations(self):
        """(left, right, top, bottom): what the window manager draws around the window."""
        out = subprocess.run(['xprop', '-id', str(self.id), '_NET_FRAME_EXTENTS'],
                             capture_output=True, text=True, timeout=10).stdout
        found = re.search(r'=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)', out)
        return tuple(int(v) for v in found.groups()) if found else (0, 0, 0, 0)

    def frame(self):
        """(x, y, width, height) of the window with its decorations, in screen coordinates."""
        x, y, width, height = self.geometry()
        left, right, top, bottom = self.decorations()
        return x - left, y - top, width + left + right, height + top + bottom

    def point(self, x, y):
        """A point of the window in screen coordinates; negative values count from the right or
        bottom edge, values between 0 and 1 (exclusive) are fractions of the width or height."""
        left, top, width, height = self.geometry()

        def place(value, size):
            if isinstance(value, float) and 0 < value < 1:
                return int(value * size)
            return value if value >= 0 else size + value
        return left + place(x, width), top + place(y, height)

    def property(self, name):
        """An X property of the window as xprop shows it ("NAME(TYPE) = value"); empty when
        the window has none."""
        result = subprocess.run(['xprop', '-id', str(self.id), name], env=self.desktop.env,
                                capture_output=True, text=True, timeout=10)
        return result.stdout.strip() if 'not found' not in result.stdout else ''

    def allowed_actions(self, timeout=10.0):
        """The actions the window manager offers for the window (_NET_WM_ALLOWED_ACTIONS),
        once it manages it."""
        def managed():
            actions = self.property('_NET_WM_ALLOWED_ACTIONS')
            return actions if '_NET_WM_ACTION_MOVE' in actions else None  # always allowed
        return wait_until(managed, timeout, f'the actions the window manager allows {self}')

    def activate(self):
        # Asked again each second, as a person clicks again: a busy window manager may let a
        # request pass while the window is still being mapped.
        asked = [time.monotonic()]

        def active():
            if self.desktop.active_window_id() == self.id:
                return True
            if time.monotonic() - asked[0] > 1.0:
                asked[0] = time.monotonic()
                _xdotool('windowactivate', self.id, check_status=False)
            return False
        _xdotool('windowactivate', '--sync', self.id)
        wait_until(active, 15, f'{self} to be active')

    def click(self, x, y, button=1):
        self.desktop.click(*self.point(x, y), button=button)

    def move(self, x, y):
        """Moves the window, with its decorations, to (x, y) of the screen, as a person drags it
        by its title bar."""
        _xdotool('windowmove', self.id, x, y)
        wait_until(lambda: all(abs(a - b) <= 40 for a, b in zip(self.frame()[:2], (x, y))), 10,
                   f'{self} to move to {x},{y}')

    def close(self):
        """Closes the window as its title bar's close button does (Alt+F4 of the window
        manager)."""
        self.activate()
        self.desktop.key('alt+F4')

    def exists(self):
        return subprocess.run(['xdotool', 'getwindowname', str(self.id)],
                              capture_output=True).returncode == 0

    def wait_closed(self, timeout=10.0):
        wait_until(lambda: not self.visible(), timeout, f'window {self.id:#x} to close')

    def close_and_wait(self, timeout=10.0, again_after=2.0):
        """Closes a window that closes without asking anything, and waits until it has gone.
        A window that has only just appeared can miss the request while its program still
        sets it up; as a person would, the request is made again while the window stays."""
        self.close()
        deadline = time.monotonic() + timeout
        again = time.monotonic() + again_after
        while self.visible():
            check(time.monotonic() < deadline,
                  f'timed out after {timeout:g} s waiting for window {self.id:#x} to close')
            if time.monotonic() > again:
                try:
                    self.close()
                except Exception:
                    if self.visible():  # not merely gone meanwhile
                        raise
                again = time.monotonic() + again_after
            time.sleep(0.05)

    def accessible(self, timeout=10.0):
        """The window's accessible frame (or dialog), found by its title in its program."""
        check(self.pid is not None, f'{self} was not found through its program')
        app = self.desktop.accessible_application(self.pid, timeout)

        def look():
            _atspi_events()
            title = self.title()
            for window in app.children():
                if window.name in (title, title + '[*]') or window.name.replace('[*]', '') == title:
                    return window
            return None
        return wait_until(look, timeout, f'the accessible frame of {self}')

    def visible(self):
        out = _xdotool('search', '--onlyvisible', '--name', '', check_status=False)
        return str(self.id) in out.split()


# --- accessibility (AT-SPI) ---------------------------------------------------------------------

_Atspi = None


def _atspi():
    global _Atspi
    if _Atspi is None:
        import gi
        gi.require_version('Atspi', '2.0')
        from gi.repository import Atspi
        Atspi.init()
        _Atspi = Atspi
    return _Atspi


def _atspi_events():
    """Takes in the accessibility events that arrived (windows and menus shown or gone), so
    that the tree read next is today's."""
    from gi.repository import GLib
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass




class Widget:
    """A control found through AT-SPI; clicks and drags go through real X input at its place."""

    def __init__(self, desktop, accessible):
        self.desktop = desktop
        self.acc = accessible

    def __repr__(self):
        return f'<{self.role} {self.name!r}>'

    @property
    def name(self):
        return self.acc.get_name() or ''

    @property
    def role(self):
        return self.acc.get_role_name()

    def states(self):
        Atspi = _atspi()
        state_set = self.acc.get_state_set()
        return {s.value_nick for s in state_set.get_states()} if state_set else set()

    def showing(self):
        return 'showing' in self.states()

    def enabled(self):
        return 'enabled' in self.states()

    def extents(self):
        Atspi = _atspi()
        rect = self.acc.get_extents(Atspi.CoordType.SCREEN)
        return rect.x, rect.y, rect.width, rect.height

    def center(self):
        x, y, w, h = self.extents()
        return x + w // 2, y + h // 2

    def point(self, fx=0.5, fy=0.5):
        """A point inside the control: fractions of its size, or pixels when 1 or more
        (negative pixels count from the right or bottom)."""
        x, y, w, h = self.extents()

        def place(value, size):
            if isinstance(value, float) and -1 < value < 1:
                return int(value * size) if value >= 0 else size + int(value * size)
            return int(value) if value >= 0 else size + int(value)
        return x + place(fx, w), y + place(fy, h)

    def click(self, button=1, at=(0.5, 0.5), double=False, hold=None):
        self.desktop.click(*self.point(*at), button=button, double=double, hold=hold)

    def context_menu(self, at=(0.5, 0.5)):
        self.click(button=3, at=at)

    def text(self):
        """The text the control shows (its AT-SPI text, or its name)."""
        text = self.acc.get_text_iface()
        if text is not None:
            return text.get_text(0, text.get_character_count())
        return self.name

    def find(self, name=None, role=None, **options):
        return self.desktop.find(self.acc, name=name, role=role, **options)

    def find_all(self, name=None, role=None, **options):
        return self.desktop.find_all(self.acc, name=name, role=role, **options)

    def children(self):
        return [Widget(self.desktop, self.acc.get_child_at_index(i))
                for i in range(self.acc.get_child_count())]


def _matches(value, wanted):
    if wanted is None:
        return True
    if isinstance(wanted, re.Pattern):
        return bool(wanted.fullmatch(value))
    return value == wanted


# --- the desktop of one journey -----------------------------------------------------------------

class Desktop:
    """The private session one journey runs in, and the person's hands on it."""

    def __init__(self, name, screen=None):
        self.name = name
        self.screen = screen  # (width, height) of a display of the journey's own, else None
        self.bin_dir = os.environ.get('VERMILOX_BIN_DIR') or self._guess_bin_dir()
        self.output = os.path.join(
            os.environ.get('VX_JOURNEYS_OUT') or os.environ.get('VX_JOURNEYS_DEFAULT_OUT')
            or os.path.join(os.path.dirname(self.bin_dir), 'journeys'), name)
        shutil.rmtree(self.output, ignore_errors=True)
        os.makedirs(self.output, exist_ok=True)
        self.scratch = tempfile.mkdtemp(prefix=f'vxjourney-{name}-')
        self.home = os.path.join(self.scratch, 'home')
        self.files = os.path.join(self.scratch, 'files')  # the journey's documents
        self._services = []
        self._programs = []
        self.env = {}

    @staticmethod
    def _guess_bin_dir():
        here = os.path.dirname(os.path.abspath(__file__))
        return os.path.join(os.path.dirname(os.path.dirname(here)), 'build', 'bin')

    # -- set-up and tear-down

    def start(self):
        _libc.prctl(_PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(('XDG_', 'DBUS_', 'AT_SPI', 'QT_', 'VERMILOX_', 'SESSION_MANAGER'))}
        folders = {'HOME': self.home, 'XDG_CONFIG_HOME': 'config', 'XDG_DATA_HOME': 'data',
                   'XDG_CACHE_HOME': 'cache', 'XDG_STATE_HOME': 'state',
                   'XDG_RUNTIME_DIR': 'runtime'}
        for key, folder in folders.items():
            path = os.path.join(self.scratch, folder)
            os.makedirs(path, mode=0o700, exist_ok=True)
            env[key] = path
        os.makedirs(self.files)
        env.update({
            'LANG': 'C.UTF-8', 'LC_ALL': 'C.UTF-8',
            'QT_QPA_PLATFORM': 'xcb',
            'QT_LINUX_ACCESSIBILITY_ALWAYS_ON': '1', 'QT_ACCESSIBILITY': '1',
            'VERMILOX_BIN_DIR': self.bin_dir,
        })
        self.env = env
        os.environ.clear()
        os.environ.update(env)
        if self.screen:
            self._start_display(*self.screen)
        self._start_session_bus()
        self._start_window_manager()
        self._watch_menus()

    def _watch_menus(self):
        # Qt leaves pop-up menus out of its applications' accessible trees; they are known by
        # the event that shows them.
        Atspi = _atspi()
        self._open_menus = []

        def shown(event):
            try:
                if event.source.get_role_name() not in ('popup menu', 'menu'):
                    return
                if event.detail1:
                    self._open_menus.append(event.source)
                elif event.source in self._open_menus:
                    self._open_menus.remove(event.source)
            except Exception:
                pass
        self._menu_listener = Atspi.EventListener.new(shown)
        self._menu_listener.register('object:state-changed:showing')

    def _start_service(self, args, **options):
        process = subprocess.Popen(args, env=self.env, preexec_fn=_die_with_parent, **options)
        self._services.append(process)
        return process

    def _start_display(self, width, height):
        # A screen of the size the journey needs, whatever display it was started on.
        read_end, write_end = os.pipe()
        self._start_service(['Xvfb', '-displayfd', str(write_end), '-screen', '0',
                             f'{width}x{height}x24', '-nolisten', 'tcp'],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                            stderr=open(self.output_file('xvfb.log'), 'ab'))
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        check(number.isdigit(), 'the journey\'s own X display did not start')
        self.env['DISPLAY'] = os.environ['DISPLAY'] = f':{number}'

    def _start_session_bus(self):
        bus = self._start_service(
            ['dbus-daemon', '--session', '--nofork', '--nopidfile', '--print-address=1'],
            stdout=subprocess.PIPE, stderr=open(self.output_file('dbus.log'), 'ab'))
        address = bus.stdout.readline().decode().strip()
        check(address, 'the session bus did not start')
        self.env['DBUS_SESSION_BUS_ADDRESS'] = os.environ['DBUS_SESSION_BUS_ADDRESS'] = address
        # The accessibility bus of this session. The programs find it through the session bus
        # (Qt 6.4 never turns its accessibility on when given the address directly); this
        # process is told it directly, so that it follows no other session's address.
        reply = subprocess.run(
            ['gdbus', 'call', '--session', '--dest', 'org.a11y.Bus', '--object-path',
             '/org/a11y/bus', '--method', 'org.a11y.Bus.GetAddress'],
            capture_output=True, text=True, env=self.env, timeout=15)
        found = re.search(r"'([^']+)'", reply.stdout)
        check(found, f'no accessibility bus: {reply.stderr.strip()}')
        os.environ['AT_SPI_BUS_ADDRESS'] = found.group(1)

    def _start_window_manager(self):
        ready = os.path.join(self.scratch, 'wm-ready')
        wm = self._start_service(['openbox', '--sm-disable', '--startup', f'touch {ready}'],
                                 stdout=subprocess.DEVNULL,
                                 stderr=open(self.output_file('openbox.log'), 'ab'))
        # Either it runs, or another window manager already manages this display.
        wait_until(lambda: os.path.exists(ready) or wm.poll() is not None, 10,
                   'the window manager to start')

    def stop(self):
        # Whatever the journey left running ends now: programs, the engine they started,
        # helpers, the buses and the window manager.
        leftovers = _descendants(os.getpid())
        names = [f'{_process_name(p)}({p})' for p in leftovers]
        for pid in leftovers:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and _descendants(os.getpid()):
            self._reap()
            time.sleep(0.05)
        for pid in _descendants(os.getpid()):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self._reap()
        if names:
            log('ended at the close:', ' '.join(names))
        shutil.rmtree(self.scratch, ignore_errors=True)

    @staticmethod
    def _reap():
        while True:
            try:
                pid, _ = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                return
            if pid == 0:
                return

    # -- files and programs

    def output_file(self, name):
        return os.path.join(self.output, name)

    def program_path(self, name):
        path = os.path.join(self.bin_dir, name)
        check(os.access(path, os.X_OK), f'{path} is not built')
        return path

    def start_program(self, name, *args, stdin=None):
        program = Program(self, name, [str(a) for a in args], stdin=stdin)
        self._programs.append(program)
        return program

    def start_peer(self, text=''):
        """The peer application: a window titled "Target" with one text field (and an Edit
        menu), as another program a person cleans text in. Its Program and its field."""
        peer = self.start_program('vxtargetwindow', '--text', text, stdin=subprocess.PIPE)
        peer.window('Target')
        return peer, self.find(peer, role='text')

    def start_drag_source(self, urls=(), html=None):
        """The tests' drag source (`vxdragsource`): a window titled "Drag Source" whose label
        "Drag me" starts a drag, by the desktop's own protocol, of the files or addresses
        `urls` (text/uri-list, as a file manager drags files) and the `html` (text/html, as a
        browser drags a selection). Its Program and the label to drag from."""
        args = [arg for url in urls for arg in ('--url', url)]
        if html is not None:
            args += ['--html', html]
        source = self.start_program('vxdragsource', *args)
        source.window('Drag Source')
        return source, self.find(source, 'Drag me', 'label')

    def run(self, name, *args, input=None, timeout=30, check_status=True):
        """Runs a command-line program to its end (one of the build's, else one on the PATH);
        its CompletedProcess."""
        path = os.path.join(self.bin_dir, name)
        if not os.access(path, os.X_OK):
            path = shutil.which(name) or self.program_path(name)
        result = subprocess.run([path, *map(str, args)], input=input, capture_output=True,
                                env=self.env, timeout=timeout, cwd=self.home,
                                text=isinstance(input, str) or input is None)
        with open(self.output_file(f'{os.path.basename(name)}.log'), 'a') as f:
            f.write(f'$ {name} {" ".join(map(str, args))}\n{result.stderr}\n')
        if check_status and result.returncode != 0:
            raise JourneyFailed(f'{name} {" ".join(map(str, args))} ended with status '
                                f'{result.returncode}: {result.stderr.strip()}')
        return result

    def write_file(self, name, text):
        path = os.path.join(self.files, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w', encoding='utf-8') as f:
            f.write(text)
        return path

    def copy_fixture(self, relative):
        """Copies a file of tests/fixtures (a path relative to it) into the journey's folder,
        under its own name; the copy's path."""
        source = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'fixtures',
                              relative)
        path = os.path.join(self.files, os.path.basename(relative))
        shutil.copyfile(source, path)
        return path

    def read_file(self, path):
        with open(path, encoding='utf-8') as f:
            return f.read()

    # -- windows

    def window(self, title, pid=None, timeout=20.0):
        """The visible window whose title matches `title` (a regular expression matched whole,
        or an exact text), of the program `pid` when given."""
        pattern = title if isinstance(title, re.Pattern) else re.compile(re.escape(title))
        # An exact title narrows xdotool's own search: a program with a web view or many menus
        # has a hundred windows, and asking each one's title costs a process.
        wanted = ('.*' if isinstance(title, re.Pattern)
                  else '^' + re.sub(r'([][\\.^$|()*+?{}])', r'\\\1', title) + '$')

        def look():
            for window in self.windows(pid, wanted):
                if pattern.fullmatch(window.title()):
                    return window
            return None
        return wait_until(look, timeout, f'a window titled {pattern.pattern!r}')

    def windows(self, pid=None, name='.*'):
        """The visible windows (of the program `pid` when given) whose title matches `name`
        (xdotool's regular expression; by default any, titled or not)."""
        args = ['search', '--onlyvisible', '--all']
        if pid is not None:
            args += ['--pid', pid]
        args += ['--name', name]
        return [Window(self, window_id, pid)
                for window_id in _xdotool(*args, check_status=False).split()]

    def work_area(self):
        """(x, y, width, height): the part of the screen windows may take (without panels)."""
        out = subprocess.run(['xprop', '-root', '_NET_WORKAREA'], capture_output=True, text=True,
                             timeout=10).stdout
        found = re.search(r'=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)', out)
        if found:
            return tuple(int(v) for v in found.groups())
        width, height = _xdotool('getdisplaygeometry').split()
        return 0, 0, int(width), int(height)

    def active_window_id(self):
        out = _xdotool('getactivewindow', check_status=False).strip()
        return int(out) if out else None

    def active_window(self):
        window_id = self.active_window_id()
        return Window(self, window_id) if window_id else None

    # -- the person's hands

    def key(self, *keys):
        """Presses keys one after another; each is an xdotool key name like "ctrl+s"."""
        _xdotool('key', '--delay', 30, *keys)

    def type(self, text):
        _xdotool('type', '--delay', 8, '--', text, timeout=max(10, len(text) // 20))

    def pointer(self):
        values = dict(item.split(':') for item in _xdotool('getmouselocation').split()[:2])
        return int(values['x']), int(values['y'])

    def move(self, x, y):
        # Not xdotool's --sync: it waits forever for a move to where the pointer already is.
        _xdotool('mousemove', x, y)
        wait_until(lambda: self.pointer() == (x, y), 5, f'the pointer to reach {x},{y}')

    def click(self, x, y, button=1, double=False, hold=None):
        """Clicks at a point of the screen; `hold` names a key held down meanwhile ("shift")."""
        self.move(x, y)
        chain = ['click', *(['--repeat', 2, '--delay', 80] if double else []), button]
        if hold:
            chain = ['keydown', hold, *chain, 'keyup', hold]
        _xdotool(*chain)

    def press(self, button=1):
        _xdotool('mousedown', button)

    def release(self, button=1):
        _xdotool('mouseup', button)

    def drag(self, start, end, steps=20, button=1, hold=0.1):
        """Presses at `start`, moves to `end` through `steps` intermediate points as a hand
        does, and releases there. Points are (x, y) on the screen or Widgets (their middle).
        The whole gesture is one xdotool run, so that a loaded machine cannot stretch it past
        the time after which a press no longer starts a drag."""
        if isinstance(start, Widget):
            start = start.center()
        if isinstance(end, Widget):
            end = end.center()
        self.move(*start)
        chain = ['mousedown', button, 'sleep', hold]
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            chain += ['mousemove', x, y, 'sleep', 0.02]
        # A last small move over the target, so that it sees the drag settle on it.
        chain += ['mousemove', end[0] + 1, end[1], 'sleep', 0.1, 'mousemove', *end, 'sleep', 0.1,
                  'mouseup', button]
        _xdotool(*chain, timeout=30)

    def select_text(self, start, end):
        """Selects by dragging from `start` to `end` (screen points)."""
        self.drag(start, end, steps=8, hold=0.05)

    def num_lock(self):
        """Whether the keyboard's Num Lock is on, as the X server tells it."""
        x11 = ctypes.CDLL('libX11.so.6')
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XkbGetNamedIndicator.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p,
                                             ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        display = x11.XOpenDisplay(None)
        check(display, 'cannot open the X display')
        try:
            state = ctypes.c_int(0)
            found = x11.XkbGetNamedIndicator(display, x11.XInternAtom(display, b'Num Lock', 0),
                                             None, ctypes.byref(state), None, None)
            check(found, 'the keyboard has no Num Lock light')
            return bool(state.value)
        finally:
            x11.XCloseDisplay(display)

    # -- accessibility

    def accessible_application(self, pid, timeout=20.0):
        Atspi = _atspi()

        def look():
            _atspi_events()
            desktop = Atspi.get_desktop(0)
            for i in range(desktop.get_child_count()):
                app = desktop.get_child_at_index(i)
                if app is not None and app.get_process_id() == pid:
                    return Widget(self, app)
            return None
        return wait_until(look, timeout, f'the accessible application of process {pid}')

    def _root(self, root, timeout=20.0):
        """The accessible object to search under: a Program's application, a Window's frame."""
        if isinstance(root, Program):
            return root.accessible(timeout)
        if isinstance(root, Window):
            return root.accessible(timeout)
        return root

    def find_all(self, root, name=None, role=None, showing=True, limit=None):
        """Controls under `root` (a Program, Window or Widget) whose accessible name and role
        match (texts or regular expressions). Hidden parts of the tree are not searched unless
        `showing` is False."""
        Atspi = _atspi()
        _atspi_events()
        root = self._root(root)
        root = root.acc if isinstance(root, Widget) else root
        name_test = lambda value: _matches(value.strip(), name)
        found, queue, visited = [], [root], 0
        while queue and visited < 20000:
            node = queue.pop(0)
            visited += 1
            try:
                count = node.get_child_count()
            except Exception:
                continue
            for i in range(count):
                try:
                    child = node.get_child_at_index(i)
                    if child is None:
                        continue
                    if showing:
                        states = child.get_state_set()
                        if states is None or not states.contains(Atspi.StateType.SHOWING):
                            continue
                    if name_test(child.get_name() or '') and _matches(child.get_role_name(), role):
                        found.append(Widget(self, child))
                        if limit and len(found) >= limit:
                            return found
                    queue.append(child)
                except Exception:
                    continue
        return found

    def find(self, root, name=None, role=None, timeout=10.0, showing=True):
        """The first control under `root` (a Program, Window or Widget) with that name and
        role, waited for."""
        root = self._root(root, timeout)
        what = f'a {role or "control"} named {name!r}' if name is not None else f'a {role}'
        return wait_until(lambda: (self.find_all(root, name, role, showing, limit=1) or [None])[0],
                          timeout, what)

    def beside(self, root, label, role='text', timeout=10.0, nth=0):
        """The control of that role just right of (or else below) the label (or check box)
        showing `label`: how a person finds a field whose name is only written next to it.
        Where several labels say the same, `nth` counts them from the top of the screen."""
        root = self._root(root, timeout)

        def look():
            tags = [tag for tag in self.find_all(root, label) if tag.role != role]
            if len(tags) <= nth:
                return None
            tag = sorted(tags, key=lambda tag: tag.extents()[1])[nth]
            lx, ly, lw, lh = tag.extents()
            best = None
            for control in self.find_all(root, role=role):
                x, y, w, h = control.extents()
                right = x >= lx + lw - 2 and abs((y + h / 2) - (ly + lh / 2)) < max(h, lh) / 2
                below = y >= ly + lh - 2 and x < lx + lw and x + w > lx
                if right or below:
                    distance = (x - lx - lw) + (y - ly) * (1 if right else 4)
                    if best is None or distance < best[0]:
                        best = (distance, control)
            return best[1] if best else None
        return wait_until(look, timeout, f'a {role} beside the label {label!r}')

    def choose_menu(self, window, path, timeout=10.0):
        """Chooses a menu command of a window's menu bar by its path, e.g. "Clean/UPPERCASE":
        clicks the menu bar's title, then each item of the menus it opens."""
        parts = path.split('/')
        if isinstance(window, Window):
            window.activate()
        bar = self.find(window, role='menu bar', timeout=timeout)
        item = self.find(bar, parts[0], role='menu item', timeout=timeout)
        item.click()
        if len(parts) > 1:
            try:
                item = self.find_in_menus(parts[1], 3)
            except JourneyFailed:
                # A window the program opened meanwhile (release notes at a first launch) may
                # have taken the click: the window is brought to the front and its menu clicked
                # once more.
                if isinstance(window, Window):
                    window.activate()
                if not self._showing_menus():
                    item = self.find(bar, parts[0], role='menu item', timeout=timeout)
                    item.click()
                item = self.find_in_menus(parts[1], timeout)
        for number, part in enumerate(parts[1:]):
            if number > 0:
                item = self.find_in_menus(part, timeout)
            wait_until(item.enabled, 3, f'menu item {part!r} to be enabled')
            item.click()
        return item

    def _showing_menus(self):
        """The pop-up menus showing now, the last one opened first."""
        _atspi_events()
        menus = [Widget(self, menu) for menu in reversed(self._open_menus)]
        return [menu for menu in menus if menu.showing()]

    def find_in_menus(self, name, timeout=10.0):
        """A menu item of an open pop-up menu (a menu from the menu bar or a context menu)."""

        def look():
            for menu in self._showing_menus():
                for item in menu.find_all(name, role='menu item', limit=1):
                    return item
            return None
        return wait_until(look, timeout, f'the menu item {name!r} in an open menu')

    def menu_items(self, timeout=10.0):
        """The names of the items of the menu opened last, top to bottom."""

        def look():
            for menu in self._showing_menus():
                items = menu.find_all(role='menu item')
                if items:
                    return [item.name for item in items]
            return None
        return wait_until(look, timeout, 'an open menu with items')

    # -- what a person reads

    def clipboard(self, selection='clipboard'):
        """The text on the clipboard ('' when it holds none)."""
        result = subprocess.run(['xclip', '-o', '-selection', selection], capture_output=True,
                                env=self.env, timeout=10)
        return result.stdout.decode(errors='replace') if result.returncode == 0 else ''

    def set_clipboard(self, text, target=None):
        """Puts text on the clipboard, as plain text or as the one type `target` (a MIME type
        such as 'text/rtf'); bytes go as they are ('image/png' data, as an image editor copies
        a picture)."""
        # xclip keeps serving the text in the background until another program takes it.
        process = subprocess.Popen(['xclip', '-i', '-selection', 'clipboard',
                                    *(['-t', target] if target else [])],
                                   stdin=subprocess.PIPE, env=self.env, preexec_fn=_die_with_parent)
        process.communicate(text if isinstance(text, bytes) else text.encode())

    def screenshot(self, name='screen.png', region=None):
        """A PNG of the display in the output folder; `region` (x, y, w, h) takes only that
        rectangle of the screen."""
        path = self.output_file(name)
        area = ['--autoselect', ','.join(str(int(v)) for v in region)] if region else []
        result = subprocess.run(['scrot', '--overwrite', *area, path], capture_output=True,
                                timeout=15)
        if result.returncode != 0:
            raise JourneyFailed(f'no screenshot: {result.stderr.decode().strip()}')
        return path

    def pixels(self, region=None, name='.pixels.png'):
        """The display's pixels as (width, height, rgb rows); `region` (x, y, w, h) takes only
        that rectangle (and is much quicker to read than the whole screen)."""
        return read_png(self.screenshot(name, region))


def read_png(path, region=None):
    """Decodes a non-interlaced 8-bit RGB or RGBA PNG into (width, height, rows of (r, g, b))."""
    with open(path, 'rb') as f:
        data = f.read()
    position, idat, header = 8, b'', None
    while position < len(data):
        length, kind = struct.unpack('>I4s', data[position:position + 8])
        chunk = data[position + 8:position + 8 + length]
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', chunk)
        elif kind == b'IDAT':
            idat += chunk
        position += 12 + length
    width, height, depth, colour, _, _, interlace = header
    check(depth == 8 and colour in (2, 6) and not interlace, f'unsupported PNG {path}')
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = previous[x]
            c = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + a) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + b) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append([tuple(line[i:i + 3]) for i in range(0, stride, channels)])
        previous = line
    if region:
        x, y, w, h = region
        rows = [row[x:x + w] for row in rows[y:y + h]]
        width, height = w, h
    return width, height, rows


# --- running one journey ------------------------------------------------------------------------

class _Timeout(BaseException):
    pass


def journey(function=None, *, known_fault=None, screen=None):
    """Runs the decorated function as this file's journey when the file is run.

    known_fault: the reason the journey fails on today's code, owned by another change; a
    failure then counts as skipped, and a pass fails so that the mark is taken away.
    screen: (width, height) of a display of its own (Xvfb) that the journey runs on."""
    if function is None:
        return functools.partial(journey, known_fault=known_fault, screen=screen)
    module = sys.modules.get(function.__module__)
    if module is None or module.__name__ != '__main__':
        return function
    name = os.path.splitext(os.path.basename(module.__file__))[0].removeprefix('journey_')
    sys.exit(_run(name, function, known_fault, screen))


def _run(name, function, known_fault, screen=None):
    if not os.environ.get('DISPLAY'):
        print('needs an X display: run it under xvfb-run (scripts/test does)', flush=True)
        return SKIP
    desktop = Desktop(name, screen)
    log(f'journey {name}: output in {desktop.output}')

    def out_of_time(signum, frame):
        raise _Timeout()
    signal.signal(signal.SIGALRM, out_of_time)
    signal.signal(signal.SIGTERM, out_of_time)
    started = time.monotonic()
    status = 0
    try:
        signal.alarm(JOURNEY_SECONDS)
        desktop.start()
        function(desktop)
        log(f'journey {name} passed in {time.monotonic() - started:.1f} s')
    except (Exception, _Timeout) as error:
        signal.alarm(0)
        if isinstance(error, _Timeout):
            print(f'journey {name} ran out of its {JOURNEY_SECONDS} s', flush=True)
            traceback.print_tb(error.__traceback__)
        else:
            traceback.print_exc()
        try:
            print(f'screenshot of the failure: {desktop.screenshot("failure.png")}', flush=True)
        except Exception as shot_error:
            print(f'no screenshot of the failure: {shot_error}', flush=True)
        status = 1
    finally:
        signal.alarm(0)
        desktop.stop()
        for program in desktop._programs if status else []:
            print(f'--- {program.name} log ({program.log_path}), last lines:', flush=True)
            print('\n'.join(program.log_text().splitlines()[-15:]), flush=True)
    if known_fault:
        if status:
            print(f'known fault, counted as skipped: {known_fault}', flush=True)
            return SKIP
        print(f'marked as a known fault ({known_fault}) but passed: take the mark away', flush=True)
        return 1
    return status
