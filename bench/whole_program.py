#!/usr/bin/python3
# Whole-program figures of the real rigdx in a pseudo-terminal: processor time and terminal
# bytes of the idle command loop, start-up to the title picture, resident memory, and keys
# typed far ahead (with the simulator built beside it).
# Usage: bench/whole_program.py [path/to/rigdx] [idle seconds]
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import rigdx_e2e as e2e  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime + stime


def memory_kib(pid):
    figures = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                figures[key] = int(value.split()[0])
    return figures


def start_up_ms(binary, runs=10):
    times = []
    for _ in range(runs):
        station = e2e.Station()
        port = e2e.SerialPort(station)
        began = time.monotonic()
        program = e2e.Program(station, binary=binary)
        while "TITLE PICTURE" not in program.row(1):
            if time.monotonic() - began > 5:
                raise SystemExit("no title picture:\n" + program.text())
            time.sleep(0.0005)
        times.append((time.monotonic() - began) * 1000)
        program.close()
        port.close()
        station.cleanup()
    return statistics.median(times), max(times)


def idle_figures(binary, seconds):
    station = e2e.Station()
    port = e2e.SerialPort(station)
    program = e2e.Program(station, binary=binary)
    try:
        program.wait_text("TITLE PICTURE", row=1)
        program.send("x")
        program.wait_match(r"\d\d-\d\d-\d{4}", row=19, column=60)
        time.sleep(1.5)  # the status poll and the first redraws are over
        pid = program.process.pid
        cpu_before, bytes_before, began = cpu_seconds(pid), len(program.output), time.monotonic()
        time.sleep(seconds)
        elapsed = time.monotonic() - began
        cpu = cpu_seconds(pid) - cpu_before
        written = len(program.output) - bytes_before
        return cpu / elapsed * 100, written / elapsed, memory_kib(pid)
    finally:
        program.close()
        port.close()
        station.cleanup()


def typed_ahead_figures(simulator, binary, megabytes=1):
    """Keys typed far ahead: X (no command) for `megabytes`, then R. Gives the seconds from the
    terminal taking the last byte to R's status question on the line, the seconds the keys
    took, and the peak memory before and after."""
    station = e2e.ready_station()
    sim = e2e.Simulator(station, binary=simulator)
    program = e2e.Program(station, binary=binary)
    try:
        program.wait_text("PRESS ANY KEY", timeout=10)
        program.send(" ")
        e2e.wait_command_loop(program)
        time.sleep(1)
        before = memory_kib(program.process.pid)
        mark = sim.mark()
        keys = b"x" * (megabytes << 20) + b"r"
        began = time.monotonic()
        for start in range(0, len(keys), 4096):
            program.send(keys[start:start + 4096])
        taken = time.monotonic()
        while not sim.find(" rx FE FE 04 02 03 FD ", since=mark):
            if time.monotonic() - taken > 60:
                raise SystemExit("R was never answered")
            time.sleep(0.001)
        answered = time.monotonic()
        return answered - taken, taken - began, before, memory_kib(program.process.pid)
    finally:
        program.close()
        sim.close()
        station.cleanup()


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "platform",
                                                                  "rigdx")
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 5.0
    cpu_percent, bytes_per_second, memory = idle_figures(binary, seconds)
    median_ms, worst_ms = start_up_ms(binary)
    print("idle processor time      %.3f %% of one core  (target < 0.5 %%)" % cpu_percent)
    print("terminal bytes per idle s %.1f                (target < 100)" % bytes_per_second)
    print("start-up to title picture %.1f ms median, %.1f ms worst  (target < 50 ms)"
          % (median_ms, worst_ms))
    print("resident memory          %d KiB now, %d KiB peak  (target < 8192 KiB)"
          % (memory.get("VmRSS", 0), memory.get("VmHWM", 0)))
    simulator = os.path.join(os.path.dirname(os.path.abspath(binary)), "..", "sim", "rigdx-sim")
    if os.path.exists(simulator):
        for megabytes in (1, 2):
            late, flood, before, after = typed_ahead_figures(simulator, binary, megabytes)
            print("%d MB of keys typed ahead  R answered %.3f s after the last key was taken "
                  "(%.1f s for all keys); peak memory %d -> %d KiB"
                  % (megabytes, late, flood, before.get("VmHWM", 0), after.get("VmHWM", 0)))


if __name__ == "__main__":
    main()
