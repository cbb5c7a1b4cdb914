#!/usr/bin/python3
# Shared control port figures, black box over sockets and pseudo-terminals:
#  1. `f` answered from fresh state, beside rigctld (Hamlib, ICOM IC-735 model) driving another
#     simulator program with the same options, in one run;
#  2. a client's `F` to the first byte of its frame on the line, with the bus free;
#  3. the cost of quiet open connections: processor time and wake-ups of the idle program.
# Usage: bench/share_port.py [path/to/rigdx] [path/to/rigdx-sim]
import os
import shutil
import socket
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import rigdx_e2e as e2e  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
SIM_OPTIONS = ["--no-baud-pacing"]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def switches(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    return 0


class Client:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buffer = b""

    def ask(self, request, lines=1):
        self.sock.sendall(request)
        while self.buffer.count(b"\n") < lines:
            self.buffer += self.sock.recv(65536)
        parts = self.buffer.split(b"\n")
        self.buffer = b"\n".join(parts[lines:])
        return parts[:lines]

    def open(self):
        self.ask(b"\\chk_vfo\n")
        self.sock.sendall(b"\\dump_state\n")
        while not self.buffer.endswith(b"done\n"):
            self.buffer += self.sock.recv(65536)
        self.buffer = b""


def timed(client, request, lines, samples, spacing):
    times = []
    for _ in range(samples):
        began = time.perf_counter()
        client.ask(request, lines)
        times.append((time.perf_counter() - began) * 1000)
        time.sleep(spacing)
    return times


def start_rigdx(binary, simulator, options, port):
    station = e2e.ready_station()
    station.write("RIGDX.INI", "share = 127.0.0.1:%d\n" % port)
    sim = e2e.Simulator(station, 1, options, binary=simulator)
    program = e2e.Program(station, binary=binary)
    program.wait_text("PRESS ANY KEY", timeout=10)
    program.send(" ")
    e2e.wait_command_loop(program)
    e2e.wait_status(program, " 14250 KHz", "USB ")
    return station, sim, program


def fresh_f(binary, simulator):
    port = free_port()
    station, sim, program = start_rigdx(binary, simulator, SIM_OPTIONS, port)
    try:
        client = Client(port)
        client.open()
        # Answers within the freshness second after a poll; the ones that waited for a poll
        # are counted apart.
        times = timed(client, b"f\n", 1, 400, 0.005)
        fresh = [t for t in times if t < 50]
        both = [t for t in timed(client, b"f\nm\n", 3, 200, 0.005) if t < 50]
        return fresh, len(times) - len(fresh), both
    finally:
        program.close()
        sim.close()
        station.cleanup()


def rigctld_f(simulator):
    rigctld = shutil.which("rigctld")
    if not rigctld:
        return None
    station = e2e.Station()
    sim = e2e.Simulator(station, 1, SIM_OPTIONS, binary=simulator)
    port = free_port()
    daemon = subprocess.Popen([rigctld, "-m", "3019", "-r", os.path.join(station.path, "COM1"),
                               "-s", "1200", "--civaddr=4", "-t", str(port)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        e2e.wait_until(lambda: listening(port), 10, "rigctld listening")
        client = Client(port)
        client.open()
        f = timed(client, b"f\n", 1, 100, 0.005)
        fm = timed(client, b"f\nm\n", 3, 100, 0.005)
        return f, fm
    finally:
        daemon.terminate()
        daemon.wait(5)
        sim.close()
        station.cleanup()


def listening(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
        return True
    except OSError:
        return False


class TimedLine(e2e.SerialPort):
    """A scripted rig on a pty that notes when each chunk from the program arrives."""

    def __init__(self, station):
        self.arrivals = []
        super().__init__(station, responder=self.answer)

    def _took(self, chunk):
        self.arrivals.append((time.perf_counter(), chunk))
        super()._took(chunk)

    @staticmethod
    def answer(chunk):
        if b"\x03\xfd" in chunk:
            return bytes.fromhex("FEFE0204030000250114FD")
        if b"\x04\xfd" in chunk:
            return bytes.fromhex("FEFE02040401FD")
        return bytes.fromhex("FEFE0204FBFD")


def set_to_first_byte(binary, samples=30):
    station = e2e.ready_station()
    port = free_port()
    station.write("RIGDX.INI", "share = 127.0.0.1:%d\n" % port)
    line = TimedLine(station)
    program = e2e.Program(station, binary=binary)
    try:
        program.wait_text("PRESS ANY KEY", timeout=10)
        program.send(" ")
        e2e.wait_command_loop(program)
        time.sleep(1.0)
        client = Client(port)
        client.open()
        times = []
        for i in range(samples):
            request = b"F %d\n" % (7000000 + 1000 * i)
            seen = len(line.arrivals)
            began = time.perf_counter()
            client.sock.sendall(request)
            e2e.wait_until(lambda: len(line.arrivals) > seen, 5, "the frame")
            times.append((line.arrivals[seen][0] - began) * 1000)
            while not client.buffer.endswith(b"\n"):
                client.buffer += client.sock.recv(4096)
            client.buffer = b""
            time.sleep(1.0)  # the poll after the set is over: the bus is free again
        return times
    finally:
        program.close()
        line.close()
        station.cleanup()


def idle_cost(binary, simulator, seconds=10.0):
    figures = {}
    for quiet in (0, 8):
        port = free_port()
        station, sim, program = start_rigdx(binary, simulator, SIM_OPTIONS, port)
        clients = []
        try:
            for _ in range(quiet):
                c = Client(port)
                c.open()
                clients.append(c)
            time.sleep(1.5)
            pid = program.process.pid
            cpu, woke, began = cpu_seconds(pid), switches(pid), time.monotonic()
            time.sleep(seconds)
            elapsed = time.monotonic() - began
            figures[quiet] = ((cpu_seconds(pid) - cpu) / elapsed * 100,
                              (switches(pid) - woke) / elapsed)
        finally:
            for c in clients:
                c.sock.close()
            program.close()
            sim.close()
            station.cleanup()
    return figures


def summary(times):
    return "median %.3f ms, worst %.3f ms over %d" % (statistics.median(times), max(times),
                                                        len(times))


def main():
    build = os.path.join(HERE, "..", "build")
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(build, "app", "rigdx")
    simulator = sys.argv[2] if len(sys.argv) > 2 else os.path.join(build, "sim", "rigdx-sim")
    fresh, polled, both = fresh_f(binary, simulator)
    print("rigdx   f from fresh state   %s  (%d more waited for a poll)  (target < 1 ms median)"
          % (summary(fresh), polled))
    print("rigdx   f+m from fresh state %s" % summary(both))
    reference = rigctld_f(simulator)
    if reference:
        print("rigctld f                    %s" % summary(reference[0]))
        print("rigctld f+m                  %s" % summary(reference[1]))
    print("client F to first frame byte %s  (target < 2 ms)" % summary(set_to_first_byte(binary)))
    cost = idle_cost(binary, simulator)
    for quiet, (cpu, wakeups) in sorted(cost.items()):
        print("idle, %d quiet connections    %.3f %% of one core, %.1f wake-ups/s" %
              (quiet, cpu, wakeups))


if __name__ == "__main__":
    main()
