#!/usr/bin/python3
# A virtual CI-V port's exchange against the same exchange on the cable, black box: a program
# asks the IC-7300 profile's frequency (03h) over and over, once straight on the simulator
# program's pseudo-terminal (the cable, nobody else on it), once on rigdx's virtual port with
# rigdx at its command prompt and its own poll running; the time from the frame written to the
# answer read, median, 95th percentile and worst, at 115200 baud with the simulator pacing its
# line and without.
# Usage: bench/civ_port.py [path/to/rigdx] [path/to/rigdx-sim] [samples]
import os
import select
import statistics
import sys
import termios
import time
import tty

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import rigdx_e2e as e2e  # noqa: E402

QUESTION = bytes.fromhex("FE FE 94 E0 03 FD")
ANSWER_HEAD = bytes.fromhex("FE FE E0 94 03")


def exchange(fd):
    os.write(fd, QUESTION)
    got = b""
    while True:
        at = got.find(ANSWER_HEAD)
        if at >= 0 and got.find(b"\xfd", at) >= 0:
            return
        if not select.select([fd], [], [], 2.0)[0]:
            raise RuntimeError("no answer; had " + got.hex(" "))
        got += os.read(fd, 4096)


def measure(path, samples):
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    # The rig hears only a line at its own speed.
    attributes = termios.tcgetattr(fd)
    attributes[4] = attributes[5] = termios.B115200
    termios.tcsetattr(fd, termios.TCSANOW, attributes)
    try:
        for _ in range(10):
            exchange(fd)
        times = []
        for _ in range(samples):
            start = time.perf_counter()
            exchange(fd)
            times.append((time.perf_counter() - start) * 1000)
            time.sleep(0.01)
        return times
    finally:
        os.close(fd)


def figures(times):
    ordered = sorted(times)
    return (statistics.median(ordered), ordered[int(len(ordered) * 0.95) - 1], ordered[-1])


def run(binary, simulator, samples, pacing):
    options = ["--rig", "IC-7300", "--speed", "115200"] + ([] if pacing else ["--no-baud-pacing"])
    cable_station = e2e.Station()
    sim = e2e.Simulator(cable_station, 1, options, binary=simulator)
    try:
        cable = measure(os.path.join(cable_station.path, "COM1"), samples)
    finally:
        sim.close()
        cable_station.cleanup()
    station = e2e.ready_station()
    station.write("RIGDX.INI", "rig = IC-7300\nspeed = 115200\nciv_port = CIV1\n")
    sim = e2e.Simulator(station, 1, options, binary=simulator)
    program = e2e.Program(station, binary=binary)
    try:
        program.wait_text("PRESS ANY KEY", timeout=10)
        program.send(" ")
        e2e.wait_command_loop(program)
        e2e.wait_status(program, " 14250 KHz", "USB ")
        virtual = measure(os.path.join(station.path, "CIV1"), samples)
    finally:
        program.close()
        sim.close()
        station.cleanup()
    return cable, virtual


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else None
    simulator = sys.argv[2] if len(sys.argv) > 2 else None
    samples = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    for pacing in (True, False):
        cable, virtual = run(binary, simulator, samples, pacing)
        c, v = figures(cable), figures(virtual)
        print("03h at 115200, simulator %s, %d samples (ms):" %
              ("pacing its line" if pacing else "without pacing", samples))
        print("  cable        median %.2f  p95 %.2f  worst %.2f" % c)
        print("  virtual port median %.2f  p95 %.2f  worst %.2f" % v)
        print("  more on the virtual port: median %+.2f  p95 %+.2f (target under 2 ms)" %
              (v[0] - c[0], v[1] - c[1]))


if __name__ == "__main__":
    main()
