#!/usr/bin/python3
"""Key F's Enter to the status line confirmed by the rig, black box, beside rigctld.

rigdx runs in a pseudo-terminal in a temporary station folder with the simulator program as the
rig on COM1. For each line, F and a frequency are typed and the time from Enter to the status
line showing that frequency read back by the poll is taken, alternating between two frequencies:
  IC-7300 profile at 115200 baud (the rig acknowledges: the pauses end at its answers), with
  the simulator's own answer time for such a rig and with 20 ms an answer
  IC-735 at 1200 baud (no RIGDX.INI: the pauses stay whole)
As the anchor, Hamlib's rigctld drives the same simulated IC-7300 at 115200 in the same run: a
client's F and then f, timed from the F's line to the f's answer.

Not a test: the figures are printed beside their targets.
"""
import argparse
import os
import shutil
import socket
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import rigdx_e2e as e2e  # noqa: E402
import share_port  # noqa: E402  (the same helpers for a port and its listener)

FREQUENCIES = ("14074.5", "14075.5")


def f_to_confirmed(binary, simulator, ini, sim_options, samples):
    station = e2e.ready_station()
    if ini:
        station.write("RIGDX.INI", ini)
    sim = e2e.Simulator(station, 1, sim_options, binary=simulator)
    program = e2e.Program(station, binary=binary)
    try:
        program.wait_text("PRESS ANY KEY", timeout=10)
        program.send(" ")
        e2e.wait_command_loop(program)
        times = []
        for i in range(samples):
            typed = FREQUENCIES[i % 2]
            program.send("f")
            program.wait_text("FREQUENCY (KHz)?")
            program.send(typed)
            program.wait_text(typed)
            start = time.monotonic()
            program.send(e2e.ENTER)
            times.append(wait_closely(program, " VFO FREQ-> %s KHz" % typed) - start)
        return times
    finally:
        program.close()
        sim.close()
        station.cleanup()


def wait_closely(program, shown, timeout=10.0):
    """The moment row 25 shows `shown` with the poll's banner gone, looked at every 0.2 ms
    (the harness's own wait looks every 20 ms, too coarse for these figures)."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        row = program.row(25)
        if shown in row and "REQUESTING" not in row:
            return time.monotonic()
        time.sleep(0.0002)
    raise RuntimeError("the status line never showed %r" % shown)


def rigctld_f_then_f(simulator, samples):
    rigctld = shutil.which("rigctld")
    if not rigctld:
        return None
    station = e2e.Station()
    sim = e2e.Simulator(station, 1, ("--rig", "IC-7300", "--speed", "115200"), binary=simulator)
    port = share_port.free_port()
    daemon = subprocess.Popen([rigctld, "-m", "3073", "-r", os.path.join(station.path, "COM1"),
                               "-s", "115200", "-t", str(port)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        e2e.wait_until(lambda: share_port.listening(port), 10, "rigctld listening")
        client = socket.create_connection(("127.0.0.1", port))
        reader = client.makefile("rb")
        times = []
        for i in range(samples):
            hertz = 14074500 + 1000 * (i % 2)
            start = time.monotonic()
            client.sendall(b"F %d\nf\n" % hertz)
            reader.readline()  # RPRT 0
            reader.readline()  # the frequency
            times.append(time.monotonic() - start)
        client.close()
        return times
    finally:
        daemon.terminate()
        daemon.wait(5)
        sim.close()
        station.cleanup()


def show(name, times, target=None):
    if not times:
        print("%-52s not measured" % name)
        return
    line = "%-52s median %7.1f ms  worst %7.1f ms" % (
        name, statistics.median(times) * 1000, max(times) * 1000)
    if target:
        line += "  (target %s)" % target
    print(line)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rigdx", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--samples", type=int, default=20)
    args = parser.parse_args()
    e2e.SIMULATOR = args.sim
    fast = f_to_confirmed(args.rigdx, args.sim, "rig = IC-7300\nspeed = 115200\n",
                          ("--rig", "IC-7300", "--speed", "115200"), args.samples)
    slow_rig = f_to_confirmed(args.rigdx, args.sim, "rig = IC-7300\nspeed = 115200\n",
                              ("--rig", "IC-7300", "--speed", "115200", "--delay", "20"),
                              args.samples)
    slow = f_to_confirmed(args.rigdx, args.sim, None, (), max(5, args.samples // 4))
    anchor = rigctld_f_then_f(args.sim, args.samples)
    show("F Enter to confirmed status, IC-7300 at 115200", fast, "under 30 ms")
    show("the same, the rig taking 20 ms for each answer", slow_rig)
    show("F Enter to confirmed status, IC-735 at 1200", slow, "the pauses: about 0.4 s")
    show("rigctld F then f, IC-7300 at 115200 (anchor)", anchor)


if __name__ == "__main__":
    main()
