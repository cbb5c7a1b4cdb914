# End-to-end harness: runs the real rigdx in a pseudo-terminal of a chosen size inside a
# temporary station folder, reads its screen through a terminal emulator (pyte), sends keys,
# and gives it a serial port (COMn symlink to a pty the test holds) or any helper process.
import fcntl
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import termios
import threading
import time
import unittest

import pyte

BINARY = os.environ.get("RIGDX_BINARY", "rigdx")
SIMULATOR = os.environ.get("RIGDX_SIM", "")
XVFB_RUN = shutil.which("xvfb-run")
FLDIGI = shutil.which("fldigi")
RIGCTL = shutil.which("rigctl")

ENTER = "\r"
ESC = "\x1b"
F1 = "\x1bOP"
UP = "\x1b[A"
DOWN = "\x1b[B"
RIGHT = "\x1b[C"
LEFT = "\x1b[D"

# What a terminal sends when leaving the alternate screen (xterm's rmcup).
EXIT_CA = b"\x1b[?1049l"

SETTINGS = " 1 , 2 , 1 , 1 , 2 \r\n"
EMPTY_DIRECTORY = " 0 \r\n"


def screen_image(rows_text=(), attribute=0x07, cells=None):
    """A .SCR file: FD, segment, offset, n (little-endian), then n char/attribute bytes.

    rows_text maps 1-based rows to texts (bytes or str of cp437 code points < 256);
    cells maps (row, column) to (char byte, attribute byte) and wins over rows_text."""
    data = bytearray()
    text_rows = dict(rows_text)
    for row in range(1, 26):
        line = text_rows.get(row, b"")
        if isinstance(line, str):
            line = line.encode("latin-1")
        for column in range(1, 81):
            char = line[column - 1] if column <= len(line) else 0x20
            attr = attribute
            if cells and (row, column) in cells:
                char, attr = cells[(row, column)]
            data += bytes((char, attr))
    return b"\xfd" + struct.pack("<HHH", 0xB800, 0, len(data)) + bytes(data)


class Station:
    """A temporary station folder: a copy of `source`, or generated minimal files."""

    def __init__(self, source=None, settings=SETTINGS, directory=EMPTY_DIRECTORY, title=None,
                 working=None):
        self.path = tempfile.mkdtemp(prefix="rigdx-e2e-")
        if source:
            shutil.copytree(source, self.path, dirs_exist_ok=True)
            return
        self.write("RIGDX.PIF", settings)
        self.write("RIGDX.DIR", directory)
        title = title or screen_image({1: "TITLE PICTURE", 2: b"\xc9\xcd\xbb \x01 \x82"})
        working = working or screen_image({1: "WORKING PICTURE"})
        for name in ("SC1CRDX.SCR", "SC1MRDX.SCR"):
            self.write(name, title)
        for name in ("SC2CRDX.SCR", "SC2MRDX.SCR"):
            self.write(name, working)

    def write(self, name, content):
        if isinstance(content, str):
            content = content.encode("latin-1")
        with open(os.path.join(self.path, name), "wb") as f:
            f.write(content)

    def read(self, name):
        with open(os.path.join(self.path, name), "rb") as f:
            return f.read()

    def remove(self, name):
        os.unlink(os.path.join(self.path, name))

    def cleanup(self):
        shutil.rmtree(self.path, ignore_errors=True)


class SerialPort:
    """A pty whose slave is linked as COMn in the station; the test reads and writes the master.

    `responder`, if given, is called with each chunk the program sends and returns bytes to
    answer (a simple scripted rig); without one the line stays silent."""

    def __init__(self, station, number=1, responder=None):
        self.master, slave = os.openpty()
        self._slave = slave
        attrs = termios.tcgetattr(slave)
        attrs[3] &= ~(termios.ECHO | termios.ICANON | termios.ISIG)
        attrs[1] &= ~termios.OPOST
        termios.tcsetattr(slave, termios.TCSANOW, attrs)
        self.link = os.path.join(station.path, "COM%d" % number)
        os.symlink(os.ttyname(slave), self.link)
        self.received = bytearray()
        self.responder = responder
        self._stop = False
        self._thread = threading.Thread(target=self._pump, daemon=True)
        self._thread.start()

    def _pump(self):
        while not self._stop:
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if not ready:
                continue
            try:
                chunk = os.read(self.master, 4096)
            except OSError:
                return
            self._took(chunk)
            if self.responder:
                answer = self.responder(chunk)
                if answer:
                    os.write(self.master, answer)

    def _took(self, chunk):
        """What the program sent, as it arrives; a subclass may note more of it."""
        self.received += chunk

    def send(self, data):
        os.write(self.master, data)

    def close(self):
        self._stop = True
        self._thread.join(1)
        for fd in (self.master, self._slave):
            try:
                os.close(fd)
            except OSError:
                pass


def _program_path(binary):
    # The program runs in the station folder, so a relative path is taken from here.
    return os.path.abspath(binary) if os.sep in binary else binary


class Program:
    """The real rigdx (or any program and its arguments) in a pty of rows x columns, its
    screen kept by pyte."""

    def __init__(self, station, rows=25, columns=80, binary=None, env=None, arguments=(),
                 utf8=True):
        self.station = station
        self.master, self.slave = os.openpty()
        self._set_size(rows, columns)
        self.line_settings = termios.tcgetattr(self.slave)
        self.screen = pyte.Screen(columns, rows)
        self.stream = pyte.ByteStream(self.screen)
        # A terminal that is not UTF-8 takes the line-drawing set's designations (ESC ( 0).
        self.stream.use_utf8 = utf8
        self.output = bytearray()
        self.shown = []  # the screen after each chunk of output, for states that pass quickly
        self.lock = threading.Lock()
        slave = self.slave

        def become_terminal_owner():
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen(
            [_program_path(binary or BINARY)] + list(arguments), cwd=station.path, stdin=slave,
            stdout=slave, stderr=subprocess.PIPE, preexec_fn=become_terminal_owner,
            close_fds=True,
            env=env if env is not None else {"TERM": "xterm-256color", "LANG": "C.UTF-8"})
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _set_size(self, rows, columns):
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

    def _read(self):
        while True:
            try:
                ready, _, _ = select.select([self.master], [], [], 0.1)
            except (OSError, ValueError):
                return
            if not ready:
                if self.process.poll() is not None and not self._pending():
                    return
                continue
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return
            if not chunk:
                return
            with self.lock:
                self.output += chunk
                self.stream.feed(chunk)
                self.shown.append(tuple(self.screen.display))

    def _pending(self):
        ready, _, _ = select.select([self.master], [], [], 0)
        return bool(ready)

    def resize(self, rows, columns):
        with self.lock:
            self.screen.resize(rows, columns)
        self._set_size(rows, columns)  # the kernel sends SIGWINCH to the program

    def send(self, keys):
        os.write(self.master, keys.encode("utf-8") if isinstance(keys, str) else keys)

    def signal(self, number):
        self.process.send_signal(number)

    # Screen access (1-based rows and columns, as the program counts them).
    def bytes_read(self):
        """What the program has read so far, from any descriptor (rchar of /proc/PID/io)."""
        with open("/proc/%d/io" % self.process.pid) as io:
            return next(int(line.split()[1]) for line in io if line.startswith("rchar:"))

    def send_and_wait_read(self, keys, timeout=5.0):
        """Sends keys and waits until the program has read at least as many bytes, for a
        program otherwise quiet (no rig traffic, no resize): the keys have been taken in."""
        before = self.bytes_read()
        self.send(keys)
        wait_until(lambda: self.bytes_read() >= before + len(keys.encode()), timeout,
                   "the keys read")

    def row(self, row):
        with self.lock:
            return self.screen.display[row - 1]

    def text(self):
        with self.lock:
            return "\n".join(self.screen.display)

    def cell(self, row, column):
        with self.lock:
            return self.screen.buffer[row - 1][column - 1]

    def wait_for(self, predicate, timeout=5.0, what="screen state"):
        """Polls until predicate() holds; fails with the screen shown when it never does."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if predicate():
                return
            if self.process.poll() is not None and not self._pending():
                time.sleep(0.05)  # let the reader take in the last bytes
                if predicate():
                    return
                break
            time.sleep(0.02)
        raise AssertionError("timed out waiting for %s; screen:\n%s" % (what, self.text()))

    def wait_text(self, text, row=None, timeout=5.0):
        if row is None:
            self.wait_for(lambda: text in self.text(), timeout, repr(text))
        else:
            self.wait_for(lambda: text in self.row(row), timeout, "%r on row %d" % (text, row))

    def wait_match(self, pattern, row, column=1, timeout=5.0):
        regex = re.compile(pattern)
        self.wait_for(lambda: regex.match(self.row(row)[column - 1:]), timeout,
                      "%r at row %d column %d" % (pattern, row, column))

    def wait_exit(self, timeout=5.0):
        """The exit status (negative: the signal that ended it) and the standard error text."""
        try:
            _, err = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise AssertionError("rigdx did not end; screen:\n" + self.text())
        self._reader.join(2)
        return self.process.returncode, err.decode("utf-8", "replace")

    def terminal_restored(self):
        """The line settings are back to those before the start (echo, canonical, signals)."""
        now = termios.tcgetattr(self.slave)
        mask = termios.ECHO | termios.ICANON | termios.ISIG
        return (now[3] & mask) == (self.line_settings[3] & mask) and now[0] == self.line_settings[0]

    def screens_mark(self):
        with self.lock:
            return len(self.shown)

    def was_shown(self, text, row, since=0):
        """Whether `text` stood on `row` in any screen since the mark, however briefly."""
        with self.lock:
            return any(text in screen[row - 1] for screen in self.shown[since:])

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.process.stderr:
            self.process.stderr.close()
        # The reader goes before its descriptor does: a number closed under it could be the
        # next program's terminal by its next read.
        self._reader.join(5)
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass


def start_helper(argv, station, **options):
    """Any helper process (a simulator, a scripted far end) started in the station folder."""
    return subprocess.Popen(argv, cwd=station.path, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, **options)


REPO = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
STATION = os.path.join(REPO, "station")


def ready_station():
    """A copy of the repository's ready station folder (real pictures and directory)."""
    return Station(source=STATION)


def wait_until(predicate, timeout=10.0, what="condition"):
    """Polls predicate() until it holds; fails naming `what` (a text, or a function giving
    one at the time of failure) when it never does."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return
        time.sleep(0.02)
    if predicate():
        return
    raise AssertionError("timed out waiting for " + (what() if callable(what) else what))


class Simulator:
    """rigdx-sim serving the simulated rig on a pty linked as COMn in the station folder.

    Its frame log (one line per frame it receives or sends) is kept in `lines`; `mark` and
    `lines_since` let a test look only at what came after a point, `panel` types a front-panel
    action on its standard input."""

    def __init__(self, station, number=1, options=(), binary=None, timeout=10.0):
        program = binary or SIMULATOR
        if not program:
            raise unittest.SkipTest("RIGDX_SIM is not set: the simulator program is not built")
        self.number = number
        self.link = os.path.join(station.path, "COM%d" % number)
        self.lines = []
        self._lock = threading.Lock()
        self.process = subprocess.Popen(
            [_program_path(program), "--folder", station.path, "--port", str(number)] +
            list(options), cwd=station.path, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        try:
            self.wait_log(" ready COM%d " % number, timeout=timeout)
        except AssertionError:
            self.close()
            raise

    def _read(self):
        for raw in self.process.stdout:
            with self._lock:
                self.lines.append(raw.decode("utf-8", "replace").rstrip("\n"))

    def log(self):
        with self._lock:
            return list(self.lines)

    def mark(self):
        """A position in the log; lines_since(mark) gives what was logged after it."""
        with self._lock:
            return len(self.lines)

    def lines_since(self, mark=0):
        with self._lock:
            return self.lines[mark:]

    def find(self, text, since=0):
        return [line for line in self.lines_since(since) if text in line]

    def wait_log(self, text, since=0, timeout=10.0):
        """The first log line after `since` that holds `text`; fails with the log shown."""
        end = time.monotonic() + timeout
        while True:
            found = self.find(text, since)
            if found:
                return found[0]
            if time.monotonic() >= end or self.process.poll() is not None:
                time.sleep(0.05)  # the reader may still hold the last lines
                found = self.find(text, since)
                if found:
                    return found[0]
                raise AssertionError("timed out waiting for %r in the simulator log:\n%s" %
                                     (text, "\n".join(self.lines_since(since))))
            time.sleep(0.02)

    def panel(self, action):
        """Types one front-panel action; returns the log mark from just before it."""
        mark = self.mark()
        self.process.stdin.write((action + "\n").encode("ascii"))
        self.process.stdin.flush()
        return mark

    def panel_answer(self, action, timeout=10.0):
        """Types an action and returns the simulator's one-line answer to it."""
        mark = self.panel(action)
        return self.wait_log(" panel %s: " % action, since=mark, timeout=timeout)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self._reader.join(2)
        for stream in (self.process.stdin, self.process.stdout):
            try:
                stream.close()
            except (OSError, ValueError):
                pass



# The status line on row 25: the frequency from column 1, the mode's four characters in
# columns 53 to 56; the clock on row 19 from column 60.
STATUS_ROW = 25
CLOCK = re.compile(r"\d\d-\d\d-\d{4}  \d\d:\d\d:\d\d")


def mode_field(program):
    return program.row(STATUS_ROW)[52:56]


def wait_status(program, frequency=None, mode=None, timeout=10.0):
    """Waits until row 25 shows " VFO FREQ->" + frequency and the mode field holds `mode`."""
    def shown():
        row = program.row(STATUS_ROW)
        if frequency is not None and not row.startswith(" VFO FREQ->" + frequency + " "):
            return False
        return mode is None or (row[44:52] == " MODE-> " and row[52:56] == mode)
    program.wait_for(shown, timeout, "status line %r %r" % (frequency, mode))


def clock_text(program):
    return program.row(19)[59:79]


def wait_command_loop(program, timeout=10.0):
    """Waits for the clock of the command loop on row 19."""
    program.wait_for(lambda: CLOCK.match(clock_text(program)), timeout, "the clock on row 19")


def wait_clock_ticks(program, ticks=2, timeout=10.0):
    """Waits until the clock has moved on `ticks` times: at least ticks - 1 whole seconds of
    the command loop running, for checks that something did not happen."""
    seen = [clock_text(program)]

    def moved():
        now = clock_text(program)
        if now != seen[-1] and CLOCK.match(now):
            seen.append(now)
        return len(seen) > ticks
    program.wait_for(moved, timeout, "%d clock ticks" % ticks)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class StationCase(unittest.TestCase):
    """A test with a station folder, simulators and programs that all go when it ends."""

    def make_station(self, **options):
        station = Station(**options) if options else ready_station()
        self.addCleanup(station.cleanup)
        return station

    def start_simulator(self, station, number=1, options=()):
        simulator = Simulator(station, number, options)
        self.addCleanup(simulator.close)
        return simulator

    def start_program(self, station, **options):
        program = Program(station, **options)
        self.addCleanup(program.close)
        return program

    def start_at_command_loop(self, ini=None, sim_options=()):
        """A station (RIGDX.INI as given) with the simulator behind COM1 and the program at its
        command loop, the start-up poll's answer (14250 kHz USB) on the status line."""
        station = self.make_station()
        if ini is not None:
            station.write("RIGDX.INI", ini)
        sim = self.start_simulator(station, options=sim_options)
        program = self.start_program(station)
        self.past_title(program)
        wait_status(program, " 14250 KHz", "USB ")
        return station, sim, program

    def listening_station(self, key, extra=""):
        """A station whose RIGDX.INI has the program listen (`key`: share, flrig) on a free
        port of the loopback, kept in self.port."""
        station = self.make_station()
        self.port = free_port()
        station.write("RIGDX.INI", "%s = 127.0.0.1:%d\n%s" % (key, self.port, extra))
        return station

    def start_listening(self, key, extra="", sim_options=()):
        """The program at its command loop, listening as in `listening_station`."""
        self.port = free_port()
        _, sim, program = self.start_at_command_loop(
            "%s = 127.0.0.1:%d\n%s" % (key, self.port, extra), sim_options)
        return sim, program

    def run_rigctl(self, model, *commands, quiet=False):
        """Hamlib's rigctl of `model` at self.port; its answer lines. Quiet: it says no error."""
        if not RIGCTL:
            self.skipTest("rigctl (libhamlib-utils) is not installed")
        done = subprocess.run([RIGCTL, "-m", str(model), "-r", "127.0.0.1:%d" % self.port] +
                              list(commands), capture_output=True, text=True, timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr)
        if quiet:
            self.assertNotIn("error", done.stderr.lower())
        return done.stdout.split("\n")[:-1]

    def temporary_folder(self, prefix):
        folder = tempfile.mkdtemp(prefix=prefix)
        self.addCleanup(shutil.rmtree, folder, True)
        return folder

    def start_peer(self, argv, env=None):
        """Another program in a session of its own; its whole group ends with the test."""
        process = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)

        def stop():
            try:
                os.killpg(process.pid, signal.SIGTERM)
                process.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
            except ProcessLookupError:
                pass
        self.addCleanup(stop)
        return process

    def start_in_xvfb(self, argv):
        """A program with a window, on an X server of its own."""
        return self.start_peer([XVFB_RUN, "-a"] + list(argv))

    def start_fldigi(self, config):
        """fldigi with `config` as its fldigi_def.xml; its XML-RPC interface once it answers."""
        # Imported here: the harness's own size is what a program it forks starts from, and
        # the memory bounds measure those programs.
        import xmlrpc.client
        folder = self.temporary_folder("rigdx-fldigi.")
        with open(os.path.join(folder, "fldigi_def.xml"), "w") as f:
            f.write(config)
        xmlrpc_port = free_port()
        self.start_in_xvfb([FLDIGI, "--config-dir", folder, "--xmlrpc-server-port",
                            str(xmlrpc_port)])
        server = xmlrpc.client.ServerProxy("http://127.0.0.1:%d" % xmlrpc_port)
        self.addCleanup(server("close"))

        def answering():
            try:
                server.fldigi.version()
                return True
            except (OSError, xmlrpc.client.Error):
                return False
        wait_until(answering, 30, "fldigi's XML-RPC interface")
        return server

    def past_title(self, program):
        """From the title picture to the command loop (the start-up poll runs between)."""
        program.wait_text("PRESS ANY KEY", timeout=10)
        program.send(" ")
        wait_command_loop(program)
