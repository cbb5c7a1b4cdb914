#!/usr/bin/python3
"""Whole-program figures of the real rigdx, black box over pseudo-terminals.

rigdx runs in a pseudo-terminal of 80 x 25 in a temporary station folder. Its COM1 is a pty
whose far end this script holds: every byte between rigdx and the simulator program rigdx-sim
passes through here and is timed on the way (a tap on the wire), so what is seen is what a
line analyser on a real CI-V bus would see. rigdx's bytes reach the simulator one per 1200-baud
byte time, as they cross a real line (the pty alone would hand over a whole frame at once and
the simulator's echo would come back within microseconds); --instant-wire leaves that out.
Everything of one station runs in a single select loop without threads, so no time stamp waits
for other work of the script, and the time the script itself waited for a processor after each
wake-up (from /proc/thread-self/schedstat) is taken off the time stamps of what rigdx sent.
rigdx's own waits for a processor are shown beside the figures they lengthen.

Figures (each run in its own station; the independent ones at once in worker processes so
that the 200 polls, each taking the 0.4 s its pauses ask for, stay within a minute):
  key to the first byte of its frame: R (03h), Enter of F's answer (05h), a mode key of M (06h)
  the status poll beyond its own pauses, over 200 polls: median and worst; the gap from the
  frequency question to the mode question (the handler's 0.2 s wait) and how late it comes
  idle processor time, wake-ups and terminal bytes per second: command loop, browser (key T),
  terminal mode (key B)
  terminal bytes written per directory page flip: a full directory and the ready station's
  1 MiB of keys typed ahead in terminal mode: order, keys per second, resident memory
  start-up to the title picture, resident memory

Not a test: nothing here fails a build; the figures are printed beside their targets.
"""
import argparse
import bisect
import fcntl
import multiprocessing
import os
import re
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
import rigdx_e2e as e2e  # noqa: E402  (station folders, the screen emulator)

ROWS, COLUMNS = 25, 80
BYTE_SECONDS = 10 / 1200  # start bit, eight data bits, stop bit
ENV = {"TERM": "xterm-256color", "LANG": "C.UTF-8"}
HANDLER_PAUSE = 0.2  # a reply handler lets the rest of the answer arrive for this long
ASK_PAUSE = 0.1      # each question of the poll is followed by this pause
CLOCK = re.compile(r"\d\d-\d\d-\d{4}  \d\d:\d\d:\d\d")
PROMPT = "SELECTION, (E)DIT"


class BenchFailure(Exception):
    """A station that did not behave as the measurement needs; the run stops with it."""


def runqueue_seconds():
    """The time this thread has spent runnable but waiting for a processor."""
    with open("/proc/thread-self/schedstat") as f:
        return int(f.read().split()[1]) / 1e9


def frame_start(command):
    return bytes((0xFE, 0xFE, 0x04, 0x02, command))


class Session:
    """One rigdx in its station, COM1 tapped on the way to rigdx-sim (or silent without a
    simulator), COM2 a quiet far end for terminal mode; all driven by step()."""

    def __init__(self, rigdx, sim=None, station=None, paced=True):
        self.paced = paced
        self.wire = bytearray()  # rigdx's bytes on their way to the rig
        self.wire_due = 0.0      # when the next of them has crossed the line
        self.station = station or e2e.ready_station()
        self.sim_folder = None
        self.sim = None
        self.sim_line = None
        self.sim_log = bytearray()
        self.term_chunks = []      # (time, bytes) written by rigdx to its terminal
        self.term_bytes = 0
        self.line_out = bytearray()  # every byte rigdx sent on COM1
        self.line_out_at = []      # (offset, time) of each chunk of line_out
        self.line_in_at = []       # time of each chunk the rig sent to rigdx
        self.com2_bytes = 0
        self.com2_data = None      # kept when a job wants what reached COM2's far end
        self.to_type = bytearray()  # keys still to be written, as fast as the pty takes them
        self.late_total = 0.0
        self.late_worst = 0.0
        self._fed = 0
        self._screen = e2e.pyte.Screen(COLUMNS, ROWS)
        self._stream = e2e.pyte.ByteStream(self._screen)
        self._fds = []

        self.line, self._line_slave = self._pty_linked("COM1")
        self.com2, self._com2_slave = self._pty_linked("COM2")
        if sim:
            self._start_sim(sim)

        self.term, slave = os.openpty()
        fcntl.ioctl(self.term, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))

        def own_terminal():
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

        self.stderr = tempfile.TemporaryFile()
        self.started_at = time.monotonic()
        self.process = subprocess.Popen([os.path.abspath(rigdx)], cwd=self.station.path,
                                        stdin=slave, stdout=slave, stderr=self.stderr,
                                        preexec_fn=own_terminal, close_fds=True, env=ENV)
        os.close(slave)

    def _pty_linked(self, name):
        master, slave = os.openpty()
        tty.setraw(slave)
        os.symlink(os.ttyname(slave), os.path.join(self.station.path, name))
        return master, slave  # the slave stays open: rigdx reopening the port never hangs up

    def _start_sim(self, sim):
        self.sim_folder = tempfile.mkdtemp(prefix="rigdx-bench-sim-")
        self.sim = subprocess.Popen([os.path.abspath(sim), "--folder", self.sim_folder,
                                     "--port", "1", "--exit-on-eof"], stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        end = time.monotonic() + 10
        while b" ready COM1 " not in self.sim_log:
            if time.monotonic() > end or self.sim.poll() is not None:
                raise BenchFailure("rigdx-sim did not start:\n" + self.sim_log.decode())
            if select.select([self.sim.stdout], [], [], 0.1)[0]:
                self.sim_log += os.read(self.sim.stdout.fileno(), 4096)
        self.sim_line = os.open(os.path.join(self.sim_folder, "COM1"),
                                os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        tty.setraw(self.sim_line)

    # ---- the loop

    def step(self, timeout):
        fds = [self.term, self.line, self.com2]
        if self.sim:
            fds += [self.sim_line, self.sim.stdout.fileno()]
        if self.wire:
            timeout = min(timeout, self.wire_due - time.monotonic())
        queued_before = runqueue_seconds()
        ready, writable, _ = select.select(fds, [self.term] if self.to_type else [], [],
                                           max(0.0, timeout))
        if writable:
            try:
                del self.to_type[:os.write(self.term, self.to_type[:4096])]
            except BlockingIOError:
                pass
        # Woken, this script may wait for a processor before it runs: on a shared machine
        # that wait, not rigdx, would be most of a late time stamp. It is measured for each
        # wake-up and taken off the times of what rigdx sent.
        late = runqueue_seconds() - queued_before
        self.late_total += late
        self.late_worst = max(self.late_worst, late)
        now = time.monotonic() - late
        for fd in ready:
            try:
                data = os.read(fd, 65536)
            except OSError:
                data = b""
            if fd == self.term:
                if not data:
                    raise BenchFailure("rigdx ended:\n" + self.error_text())
                self.term_chunks.append((now, data))
                self.term_bytes += len(data)
            elif fd == self.line:
                self.line_out_at.append((len(self.line_out), now))
                self.line_out += data
                if self.sim_line is not None and not self.paced:
                    os.write(self.sim_line, data)
                elif self.sim_line is not None:
                    if not self.wire:
                        self.wire_due = now + BYTE_SECONDS
                    self.wire += data
            elif fd == self.sim_line:
                os.write(self.line, data)
                self.line_in_at.append(time.monotonic())
            elif fd == self.com2:
                self.com2_bytes += len(data)
                if self.com2_data is not None:
                    self.com2_data += data
            else:
                self.sim_log = (self.sim_log + data)[-65536:]
        # A pty carries a write at once; the wire of a 1200-baud bus one byte per byte time,
        # and the rig hears (and echoes) each byte only once it has crossed.
        while self.wire and time.monotonic() >= self.wire_due:
            os.write(self.sim_line, self.wire[:1])
            del self.wire[:1]
            self.wire_due += BYTE_SECONDS

    def run_for(self, seconds):
        end = time.monotonic() + seconds
        while (left := end - time.monotonic()) > 0:
            self.step(left)

    def wait(self, predicate, timeout=10.0, what="screen state"):
        end = time.monotonic() + timeout
        while not predicate():
            left = end - time.monotonic()
            if left <= 0:
                raise BenchFailure("timed out waiting for %s; screen:\n%s" % (what, self.text()))
            self.step(min(left, 0.05))

    def quiet(self, seconds, timeout=10.0):
        """Runs until the terminal has had no output for `seconds`."""
        end = time.monotonic() + timeout
        while True:
            last = self.term_chunks[-1][0] if self.term_chunks else self.started_at
            left = last + seconds - time.monotonic()
            if left <= 0:
                return
            if time.monotonic() > end:
                raise BenchFailure("the screen never settled:\n" + self.text())
            self.step(left)

    def press(self, keys):
        """Sends keys to rigdx; the time just before they went."""
        at = time.monotonic()
        os.write(self.term, keys.encode("ascii"))
        return at

    # ---- what was seen

    def row(self, number):
        while self._fed < len(self.term_chunks):
            self._feed_next()
        return self._screen.display[number - 1]

    def _feed_next(self):
        at, data = self.term_chunks[self._fed]
        self._stream.feed(data)
        self._fed += 1
        return at

    def screen_after(self, moment, predicate):
        """The time of the first output after `moment` that leaves the screen as `predicate`
        wants it, or None yet. Output is taken in order, each chunk looked at once."""
        while self._fed < len(self.term_chunks):
            if self._feed_next() > moment and predicate():
                return self.term_chunks[self._fed - 1][0]
        return None

    def text(self):
        return "\n".join(self.row(n) for n in range(1, ROWS + 1))

    def error_text(self):
        self.stderr.seek(0)
        return self.stderr.read().decode("utf-8", "replace")

    def frame_time(self, command, offset):
        """(time of its first byte, offset after it) of the first frame with `command` sent
        from `offset` on, or None."""
        at = self.line_out.find(frame_start(command), offset)
        if at < 0:
            return None
        index = bisect.bisect_right([o for o, _ in self.line_out_at], at) - 1
        return self.line_out_at[index][1], at + 5

    def rig_answer_after(self, moment):
        index = bisect.bisect_right(self.line_in_at, moment)
        return self.line_in_at[index] if index < len(self.line_in_at) else None

    def processor_seconds(self):
        total = 0
        task_folder = "/proc/%d/task" % self.process.pid
        for task in os.listdir(task_folder):
            with open(os.path.join(task_folder, task, "schedstat")) as f:
                total += int(f.read().split()[0])
        return total / 1e9

    def main_thread_queued(self):
        """The time rigdx's main thread has spent runnable but waiting for a processor."""
        with open("/proc/%d/task/%d/schedstat" % (self.process.pid, self.process.pid)) as f:
            return int(f.read().split()[1]) / 1e9

    def wake_ups(self):
        with open("/proc/%d/status" % self.process.pid) as f:
            for line in f:
                if line.startswith("voluntary_ctxt_switches:"):
                    return int(line.split()[1])
        return 0

    def memory_kib(self):
        figures = {}
        with open("/proc/%d/status" % self.process.pid) as f:
            for line in f:
                key, _, value = line.partition(":")
                if key in ("VmRSS", "VmHWM"):
                    figures[key] = int(value.split()[0])
        return figures

    # ---- moving about

    def to_command_loop(self):
        self.wait(lambda: "PRESS ANY KEY" in self.text(), what="PRESS ANY KEY")
        self.press(" ")
        self.wait(lambda: CLOCK.match(self.row(19)[59:]), what="the clock on row 19")
        self.quiet(0.3)

    def poll_timeline(self, offset, key_at):
        """The times of one status poll from `offset` of the line on, once it is complete:
        key, 03h frame, the rig's first byte back, 04h frame, the rig's first byte back, and
        the command loop's redraw once the poll has returned (the clock back on row 19, which
        the poll cleared with its window)."""
        asked = self.frame_time(0x03, offset)
        if not asked:
            return None
        t03, offset = asked
        r1 = self.rig_answer_after(t03)
        asked = self.frame_time(0x04, offset)
        if not r1 or not asked:
            return None
        t04, offset = asked
        r2 = self.rig_answer_after(t04)
        if not r2:
            return None
        end = self.screen_after(t04, lambda: CLOCK.match(self._screen.display[18][59:]))
        if not end:
            return None
        return {"key": key_at, "t03": t03, "r1": r1, "t04": t04, "r2": r2, "end": end,
                "offset": offset}

    def wait_poll(self, offset, key_at):
        found = []

        def complete():
            timeline = self.poll_timeline(offset, key_at)
            if timeline:
                found.append(timeline)
            return bool(found)
        self.wait(complete, what="a whole status poll on the line")
        return found[0]

    def close(self):
        for process in (self.process, self.sim):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(3)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        if self.sim:
            self.sim.stdin.close()
            self.sim.stdout.close()
        for fd in (self.term, self.line, self._line_slave, self.com2, self._com2_slave,
                   self.sim_line):
            if fd is not None:
                try:
                    os.close(fd)
                except OSError:
                    pass
        self.stderr.close()
        self.station.cleanup()
        if self.sim_folder:
            shutil.rmtree(self.sim_folder, ignore_errors=True)


def program_overhead(t):
    """The poll's time beyond its own pauses and the rig's answering: from the key to the 03h
    frame, from the end of the first handler's pause to the 04h frame, and from the end of the
    second handler's pause to the redraw. A pause begins when the rig's first byte arrives
    (the handler runs at once) and the question's own pause when its frame goes out."""
    first = t["t03"] - t["key"]
    second = t["t04"] - max(t["r1"] + HANDLER_PAUSE, t["t03"] + ASK_PAUSE)
    third = t["end"] - max(t["r2"] + HANDLER_PAUSE, t["t04"] + ASK_PAUSE)
    return first, second, third


# ---- the jobs, each in a process of its own

def job_polls(binaries, count):
    session = Session(binaries["rigdx"], binaries["sim"], paced=binaries["paced"])
    try:
        session.to_command_loop()
        polls = []
        for _ in range(count):
            session.quiet(0.05)
            offset = len(session.line_out)
            cpu, queued, late = (session.processor_seconds(), session.main_thread_queued(),
                                 session.late_total)
            key_at = session.press("r")
            session.wait(lambda: session.frame_time(0x03, offset), what="the 03h frame")
            timeline = {"key_queued": session.main_thread_queued() - queued}
            timeline.update(session.wait_poll(offset, key_at))
            timeline["cpu"] = session.processor_seconds() - cpu
            timeline["queued"] = session.main_thread_queued() - queued
            timeline["late"] = session.late_total - late
            timeline["parts"] = program_overhead(timeline)
            timeline["overhead"] = sum(timeline["parts"])
            timeline["total"] = timeline["end"] - timeline["key"]
            timeline["rig"] = ((timeline["r1"] - timeline["t03"]) +
                               (timeline["r2"] - timeline["t04"]))
            timeline["cut_short"] = timeline["end"] < timeline["r2"] + HANDLER_PAUSE
            polls.append(timeline)
        return {"polls": polls}
    finally:
        session.close()


def job_key_to_frame(binaries, command_key, count):
    """Key F with a typed frequency (Enter timed, 05h) or key M with a mode key (06h)."""
    session = Session(binaries["rigdx"], binaries["sim"])
    try:
        session.to_command_loop()
        times = []
        for n in range(count):
            session.quiet(0.05)
            if command_key == "f":
                session.press("f")
                session.wait(lambda: "FREQUENCY (KHz)" in session.text(), what="the F question")
                session.press(("14250", "7050")[n % 2])
                session.quiet(0.05)
                offset, key, command = len(session.line_out), "\r", 0x05
            else:
                session.press("m")
                session.wait(lambda: "SELECTION-?" in session.text(), what="the mode menu")
                session.quiet(0.05)
                offset, key, command = len(session.line_out), ("u", "l")[n % 2], 0x06
            queued = session.main_thread_queued()
            key_at = session.press(key)
            session.wait(lambda: session.frame_time(command, offset), what="the frame")
            sent_at, after = session.frame_time(command, offset)
            times.append((sent_at - key_at, session.main_thread_queued() - queued))
            session.wait_poll(after, sent_at)
        return {"key_" + command_key: times}
    finally:
        session.close()


def job_idle(binaries, where, seconds):
    session = Session(binaries["rigdx"], binaries["sim"])
    try:
        session.to_command_loop()
        if where == "browser":
            session.press("t")
            session.wait(lambda: PROMPT in session.row(25), what="the browser's prompt")
        elif where == "terminal":
            session.press("b")
            session.wait(lambda: "<ESC> TO RETURN" in session.text(), what="terminal mode")
        session.run_for(1.5)  # what the key started is over
        cpu, wakes, written = session.processor_seconds(), session.wake_ups(), session.term_bytes
        began = time.monotonic()
        session.run_for(seconds)
        elapsed = time.monotonic() - began
        figures = {"cpu_percent": (session.processor_seconds() - cpu) / elapsed * 100,
                   "wakes_per_s": (session.wake_ups() - wakes) / elapsed,
                   "bytes_per_s": (session.term_bytes - written) / elapsed,
                   "line_bytes": len(session.line_out)}
        if where == "loop":
            figures["memory"] = session.memory_kib()
        return {"idle_" + where: figures}
    finally:
        session.close()


def job_typeahead(binaries, size, timeout):
    """Terminal mode sends each key to COM2 as it is used: `size` bytes of keys are typed
    ahead as fast as the pty takes them, and COM2's far end shows order and rate."""
    session = Session(binaries["rigdx"], binaries["sim"])
    try:
        session.to_command_loop()
        session.press("b")
        session.wait(lambda: "<ESC> TO RETURN" in session.text(), what="terminal mode")
        session.run_for(0.5)
        resident_before = session.memory_kib()["VmRSS"]
        pattern = b"abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
        keys = (pattern * (size // len(pattern) + 1))[:size]
        session.com2_data = bytearray()
        session.term_chunks, session._fed = [], 0  # the screen is not looked at again; keep no copy of it
        os.set_blocking(session.term, False)
        session.to_type = bytearray(keys)
        began = time.monotonic()
        samples = []  # (seconds, bytes on COM2, resident KiB)
        while len(session.com2_data) < size and time.monotonic() - began < timeout:
            session.run_for(1.0)
            samples.append((time.monotonic() - began, len(session.com2_data),
                            session.memory_kib().get("VmRSS", 0)))
        received = bytes(session.com2_data)
        return {"typeahead": {"size": size, "received": len(received),
                              "in_order": received == keys[:len(received)],
                              "samples": samples, "before_kib": resident_before,
                              "peak_kib": session.memory_kib()["VmHWM"]}}
    finally:
        session.close()


def full_directory():
    lines = [" 480 \r\n"]
    for n in range(1, 481):
        name = ("STATION %d OF A LONG LIST OF NAMES" % n)[:30]
        lines.append("%s,%d.5,%s\r\n" % (name, 1800 + n * 50, ("USB", "LSB", "CW")[n % 3]))
    return "".join(lines)


def job_flips(binaries, which, cycles=2):
    station = e2e.ready_station()
    if which == "full":
        station.write("RIGDX.DIR", full_directory())
    session = Session(binaries["rigdx"], binaries["sim"], station=station)
    try:
        session.to_command_loop()
        session.press("t")
        session.wait(lambda: PROMPT in session.row(25), what="the browser's prompt")
        session.quiet(0.2)
        flips = []
        for n in range(12 * cycles):
            first = 1 + 40 * ((n + 1) % 12)
            before, key_at = session.term_bytes, session.press("\r")
            session.wait(lambda: session.row(3).split()[:1] == [str(first)] and
                         PROMPT in session.row(25), what="page from %d" % first)
            session.quiet(0.1)
            flips.append({"bytes": session.term_bytes - before,
                          "ms": (session.term_chunks[-1][0] - key_at) * 1000})
        return {"flips_" + which: flips}
    finally:
        session.close()


def start_up(binaries, runs=10):
    """From the start to the output that completes the title picture (its last row)."""
    title = e2e.screen_image({1: "TITLE PICTURE", 25: "END OF TITLE"})
    times = []
    for _ in range(runs):
        session = Session(binaries["rigdx"], station=e2e.Station(title=title))
        try:
            session.wait(lambda: "END OF TITLE" in session.row(25), what="the title picture")
            screen = e2e.pyte.Screen(COLUMNS, ROWS)
            stream = e2e.pyte.ByteStream(screen)
            for at, data in session.term_chunks:
                stream.feed(data)
                if "END OF TITLE" in screen.display[24]:
                    times.append((at - session.started_at) * 1000)
                    break
        finally:
            session.close()
    return times


def harness_floor(samples=200):
    """What this script itself adds to a time stamp: a byte written into a pty and seen at
    the other end by the same loop."""
    master, slave = os.openpty()
    tty.setraw(slave)
    times = []
    try:
        for _ in range(samples):
            at = time.monotonic()
            os.write(slave, b"x")
            select.select([master], [], [], 1)
            times.append(time.monotonic() - at)
            os.read(master, 16)
    finally:
        os.close(master)
        os.close(slave)
    return statistics.median(times), max(times)


def run_job(job):
    # Ctrl-C reaches the main process, which ends the workers; each then cleans up its station.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    name, args = job
    return globals()[name](*args)


# ---- the report

def ms(seconds):
    return seconds * 1000


def verdict(ok):
    return "ok" if ok else "MISSED"


def report(results, floor, startup, polls_asked):
    print("harness floor (pty + this loop)   median %.3f ms, worst %.3f ms" % (ms(floor[0]),
                                                                            ms(floor[1])))
    if startup:
        median = statistics.median(startup)
        print("start-up to the title picture     median %.1f ms, worst %.1f ms  (< 50 ms) %s"
              % (median, max(startup), verdict(median < 50)))
    polls = [p for r in results for p in r.get("polls", [])]
    print()
    print("key to the first byte of its frame (< 2 ms); \"less\": rigdx's own waits for a "
          "processor taken off:")
    samples = (("R -> 03h", [(p["t03"] - p["key"], p["key_queued"]) for p in polls]),
               ("F answer's Enter -> 05h", [t for r in results for t in r.get("key_f", [])]),
               ("M mode key -> 06h", [t for r in results for t in r.get("key_m", [])]))
    for label, pairs in samples:
        if pairs:
            times = sorted(t for t, _ in pairs)
            less = [t - q for t, q in pairs]
            median = statistics.median(times)
            print("  %-24s median %.3f ms %s, 95 %% %.3f ms, worst %.3f ms over %d; less: worst "
                  "%.3f ms" % (label, ms(median), verdict(median < 0.002),
                               ms(times[int(0.95 * (len(times) - 1))]), ms(times[-1]),
                               len(times), ms(max(less))))
    if polls:
        over = [p["overhead"] for p in polls]
        totals = [p["total"] for p in polls]
        rig = [p["rig"] for p in polls]
        cut = sum(p["cut_short"] for p in polls)
        print()
        print("status poll, key R to the redraw after it returned, over %d polls (of %d asked):"
              % (len(polls), polls_asked))
        print("  whole poll                 median %.1f ms, worst %.1f ms"
              % (ms(statistics.median(totals)), ms(max(totals))))
        print("  the rig's answering        median %.1f ms (first byte back, both questions)"
              % ms(statistics.median(rig)))
        print("  beyond its own pauses      median %.2f ms (< 5 ms) %s, worst %.2f ms (< 20 ms) %s"
              % (ms(statistics.median(over)), verdict(statistics.median(over) < 0.005),
                 ms(max(over)), verdict(max(over) < 0.020)))
        parts = [statistics.median(p["parts"][n] for p in polls) for n in range(3)]
        print("  of which, medians          key to 03h %.2f ms, pause to 04h %.2f ms, pause to "
              "redraw %.2f ms" % tuple(ms(part) for part in parts))
        # The first handler's wait: the mode question follows the frequency question by it,
        # counted from the rig's first byte back (at once on the simulator's pseudo-terminal).
        gaps = [p["t04"] - p["t03"] for p in polls]
        late = [p["parts"][1] for p in polls]
        print("  03h to 04h                 median %.1f ms, worst %.1f ms; beyond the handler's "
              "%.0f ms: worst %.2f ms (< 20 ms) %s"
              % (ms(statistics.median(gaps)), ms(max(gaps)), ms(HANDLER_PAUSE), ms(max(late)),
                 verdict(max(late) < 0.020)))
        if cut:
            print("  %d polls returned before the second handler's pause was over" % cut)
        worst = max(polls, key=lambda p: p["overhead"])
        print("  the worst poll: rigdx waited %.2f ms for a processor, this script %.2f ms"
              % (ms(worst["queued"]), ms(worst["late"])))
        less = [p["overhead"] - p["queued"] for p in polls]
        print("  less all rigdx's waits for a processor in the poll (a lower bound): median "
              "%.2f ms, worst %.2f ms"
              % (ms(statistics.median(less)), ms(max(less))))
        print("  processor time of rigdx per poll: median %.2f ms"
              % ms(statistics.median(p["cpu"] for p in polls)))
        long_parts = sum(max(p["parts"]) > 0.05 for p in polls)
        if long_parts:
            print("  %d polls with a part over 50 ms (a question's 0.1 s pause begun only after "
                  "its handler's 0.2 s)" % long_parts)
    print()
    print("idle (processor < 0.5 % of a core, terminal < 100 bytes/s):")
    for where, label in (("loop", "command loop"), ("browser", "browser (T)"),
                         ("terminal", "terminal mode (B)")):
        for r in results:
            figures = r.get("idle_" + where)
            if figures:
                print("  %-18s %.3f %% of a core %s, %.1f wake-ups/s, %.1f bytes/s %s"
                      % (label, figures["cpu_percent"], verdict(figures["cpu_percent"] < 0.5),
                         figures["wakes_per_s"], figures["bytes_per_s"],
                         verdict(figures["bytes_per_s"] < 100)))
                if "memory" in figures:
                    memory = figures["memory"]
                    print("  %-18s %d KiB now, %d KiB peak (< 8192 KiB) %s"
                          % ("resident memory", memory.get("VmRSS", 0), memory.get("VmHWM", 0),
                             verdict(memory.get("VmHWM", 0) < 8192)))
    for r in results:
        typed = r.get("typeahead")
        if typed:
            samples = typed["samples"]
            rates, last = [], (0.0, 0)
            for at, count, _ in samples:
                if count < typed["size"]:  # whole seconds only: the last one ends early
                    rates.append((count - last[1]) / (at - last[0]))
                last = (at, count)
            seconds = samples[-1][0] if samples else 0
            print()
            print("%d KiB of keys typed ahead in terminal mode (each key goes out on COM2):"
                  % (typed["size"] // 1024))
            print("  %d of %d bytes out in %.1f s, %s; keys per second: first second %d, "
                  "fewest %d, most %d" % (typed["received"], typed["size"], seconds,
                                          "in order" if typed["in_order"] else "OUT OF ORDER",
                                          rates[0] if rates else 0, min(rates, default=0),
                                          max(rates, default=0)))
            print("  resident memory %d KiB before, %d KiB at most (highest resident: %d KiB)"
                  % (typed["before_kib"], max(k for _, _, k in samples), typed["peak_kib"]))
    print()
    print("terminal bytes per directory page flip (Enter at the browser's prompt):")
    for which, label in (("full", "480 entries"), ("ready", "ready station")):
        for r in results:
            flips = r.get("flips_" + which)
            if flips:
                sizes = [f["bytes"] for f in flips]
                print("  %-14s median %d bytes, fewest %d, most %d; key to last byte median %.1f ms"
                      % (label, statistics.median(sizes), min(sizes), max(sizes),
                         statistics.median(f["ms"] for f in flips)))


def find_binary(names):
    for name in names:
        path = os.path.join(REPO, "build", name)
        if os.path.exists(path):
            return path
    return os.path.join(REPO, "build", names[0])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rigdx", default=find_binary(["app/rigdx", "platform/rigdx"]))
    parser.add_argument("--sim", default=find_binary(["sim/rigdx-sim"]))
    parser.add_argument("--polls", type=int, default=200)
    parser.add_argument("--poll-stations", type=int, default=4,
                        help="stations the polls are shared among, run at once")
    parser.add_argument("--keys", type=int, default=20, help="presses of each of F and M")
    parser.add_argument("--idle-seconds", type=float, default=10.0)
    parser.add_argument("--instant-wire", action="store_true",
                        help="polls: hand rigdx's bytes to the rig at once, as the pty does, "
                        "instead of one per 1200-baud byte time")
    parser.add_argument("--typeahead-kib", type=int, default=1024)
    parser.add_argument("--only", default="startup,keys,polls,idle,flips,typeahead",
                        help="comma-separated parts to run")
    options = parser.parse_args()
    for path in (options.rigdx, options.sim):
        if not os.access(path, os.X_OK):
            raise SystemExit("not built: %s (give --rigdx and --sim)" % path)
    binaries = {"rigdx": options.rigdx, "sim": options.sim, "paced": not options.instant_wire}
    parts = set(options.only.split(","))
    began = time.monotonic()

    floor = harness_floor()
    try:
        startup = start_up(binaries) if "startup" in parts else []
    except BenchFailure as failure:
        raise SystemExit("whole_program: %s" % failure)
    jobs = []
    if "polls" in parts:
        stations = max(1, options.poll_stations)
        for n in range(stations):
            share = options.polls // stations + (1 if n < options.polls % stations else 0)
            if share:
                jobs.append(("job_polls", (binaries, share)))
    if "keys" in parts:
        jobs += [("job_key_to_frame", (binaries, "f", options.keys)),
                 ("job_key_to_frame", (binaries, "m", options.keys))]
    if "idle" in parts:
        jobs += [("job_idle", (binaries, where, options.idle_seconds))
                 for where in ("loop", "browser", "terminal")]
    if "flips" in parts:
        jobs += [("job_flips", (binaries, "full")), ("job_flips", (binaries, "ready"))]
    if "typeahead" in parts:
        jobs.append(("job_typeahead", (binaries, options.typeahead_kib * 1024, 50)))
    results = []
    if jobs:
        with multiprocessing.Pool(len(jobs)) as pool:
            try:
                results = pool.map(run_job, jobs)
            except BenchFailure as failure:
                raise SystemExit("whole_program: %s" % failure)
    report(results, floor, startup, options.polls if "polls" in parts else 0)
    print("\n(%.0f s)" % (time.monotonic() - began))


if __name__ == "__main__":
    main()
