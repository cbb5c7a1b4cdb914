#!/usr/bin/python3
"""Transmit ended in time when something fails, black box, on the simulated IC-7300 at 115200:
  port back   a client keys, the simulator is killed (the port gone), an end of transmit is
              pending (the client's T 0, its disconnect, or the time-out), the simulator is
              started again: from its port being there to its receiving 1C 00 00, nobody at
              the keyboard (target: under 1 s)
  disconnect  a client keys and is killed: from its connection's end to the rig receiving
              1C 00 00, with the rig keyed and the operator at the command prompt, keyed with
              the frequency dialogue open, and unknown (the on's word lost) (target: under
              0.5 s)
Usage: bench/transmit_safety.py --rigdx PATH --sim PATH [--samples N]

Not a test: the figures are printed beside their targets.
"""
import argparse
import signal
import statistics
import subprocess
import sys
import os
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import rigdx_e2e as e2e  # noqa: E402
import share_port  # noqa: E402  (the port helpers and the client)

OFF = "1C 00 00 FD"
SIM = ("--rig", "IC-7300", "--speed", "115200")
INI = "rig = IC-7300\nspeed = 115200\n"


def started(binaries, extra=""):
    port = share_port.free_port()
    station = e2e.ready_station()
    station.write("RIGDX.INI", "share = 127.0.0.1:%d\n%s%s" % (port, INI, extra))
    sim = e2e.Simulator(station, 1, SIM, binary=binaries["sim"])
    program = e2e.Program(station, binary=binaries["rigdx"])
    program.wait_text("PRESS ANY KEY", timeout=10)
    program.send(" ")
    e2e.wait_command_loop(program)
    return station, sim, program, port


def keyer(port):
    """A client that keys and then waits: killing it is its disconnect."""
    process = subprocess.Popen(
        [sys.executable, "-c",
         "import socket,sys,time\n"
         "s=socket.create_connection(('127.0.0.1',%d))\n"
         "s.sendall(b'T 1\\n'); print(s.recv(100).decode().strip(), flush=True)\n"
         "for line in sys.stdin: s.sendall(line.encode()); print(s.recv(100).decode().strip(),"
         " flush=True)\n" % port], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    answer = process.stdout.readline().strip()
    return process, answer


def wait_off(sim, mark, timeout=5.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if sim.find(OFF, since=mark):
            return time.monotonic()
        time.sleep(0.002)
    raise AssertionError("no off frame:\n" + "\n".join(sim.lines_since(mark)))


def port_back(binaries, pending, samples):
    times = []
    for _ in range(samples):
        station, sim, program, port = started(binaries, "tx_timeout = 1\n"
                                              if pending == "the time-out" else "")
        try:
            client, answer = keyer(port)
            if answer != "RPRT 0":
                raise AssertionError("T 1 answered %r" % answer)
            sim.close()
            if pending == "T 0":
                client.stdin.write("T 0\n")
                client.stdin.flush()
                client.stdout.readline()
            elif pending == "a disconnect":
                client.send_signal(signal.SIGKILL)
            time.sleep(1.5)
            back = e2e.Simulator(station, 1, SIM, binary=binaries["sim"])
            there = time.monotonic()
            try:
                times.append(wait_off(back, 0) - there)
            finally:
                back.close()
            client.kill()
            client.wait()
        finally:
            program.close()
            sim.close()
            station.cleanup()
    return times


def disconnect(binaries, state, samples):
    station, sim, program, port = started(binaries)
    times = []
    try:
        for _ in range(samples):
            if state == "unknown":
                sim.panel_answer("silent on")
            client, answer = keyer(port)
            if state == "unknown":
                sim.panel_answer("silent off")
            if state == "keyed, dialogue open":
                program.send("f")
                program.wait_text("FREQUENCY (KHz)")
            mark = sim.mark()
            began = time.monotonic()
            client.send_signal(signal.SIGKILL)
            client.wait()
            times.append(wait_off(sim, mark) - began)
            if state == "keyed, dialogue open":
                program.send("\r")
                e2e.wait_command_loop(program)
            time.sleep(0.5)
    finally:
        program.close()
        sim.close()
        station.cleanup()
    return times


def show(name, times, target):
    print("%-52s median %7.1f ms  worst %7.1f ms over %d  (target %s)" % (
        name, statistics.median(times) * 1000, max(times) * 1000, len(times), target))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rigdx", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--samples", type=int, default=6)
    args = parser.parse_args()
    e2e.SIMULATOR = args.sim
    binaries = {"rigdx": args.rigdx, "sim": args.sim}
    for pending in ("T 0", "a disconnect", "the time-out"):
        show("off after the port's return, %s pending" % pending,
             port_back(binaries, pending, max(2, args.samples // 2)), "under 1 s")
    for state in ("keyed, at the prompt", "keyed, dialogue open", "unknown"):
        show("off after the keyer's disconnect, %s" % state,
             disconnect(binaries, state, args.samples), "under 500 ms")


if __name__ == "__main__":
    main()
