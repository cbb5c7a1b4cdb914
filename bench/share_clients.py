#!/usr/bin/python3
"""A client's set answered, and a keyed transmitter dropped when its client goes, black box.

rigdx runs in a pseudo-terminal in a temporary station folder, shared on a loopback port, with
the simulator program as the rig on COM1:
  a client's F (and M) to its RPRT 0, with the bus free between samples:
    IC-735 at 1200 baud (no RIGDX.INI), the simulator pacing its line at that speed;
    IC-7300 profile at 115200 baud;
  where the profile has the CI-V transmit command: a client keys (T 1) and is killed; the time
  from its connection's end to the simulator receiving 1C 00 00.

Not a test: the figures are printed beside their targets.
"""
import argparse
import contextlib
import os
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import rigdx_e2e as e2e  # noqa: E402
import share_port  # noqa: E402  (the port helpers and the client)


@contextlib.contextmanager
def shared_station(binary, simulator, ini, sim_options):
    """rigdx at its command loop, shared on a free port, the simulator behind it: the port."""
    port = share_port.free_port()
    station = e2e.ready_station()
    station.write("RIGDX.INI", "share = 127.0.0.1:%d\n%s" % (port, ini))
    sim = e2e.Simulator(station, 1, sim_options, binary=simulator)
    program = e2e.Program(station, binary=binary)
    try:
        program.wait_text("PRESS ANY KEY", timeout=10)
        program.send(" ")
        e2e.wait_command_loop(program)
        yield port, sim
    finally:
        program.close()
        sim.close()
        station.cleanup()


def set_answered(binary, simulator, ini, sim_options, samples):
    with shared_station(binary, simulator, ini, sim_options) as (port, sim):
        client = share_port.Client(port)
        client.open()
        times = []
        for i in range(samples):
            request = (b"F %d\n" % (7074000 + 500 * (i % 2))) if i % 4 else \
                (b"M %s 0\n" % (b"CW" if i % 8 else b"USB"))
            began = time.perf_counter()
            answer = client.ask(request)
            times.append(time.perf_counter() - began)
            if answer != [b"RPRT 0"]:
                raise AssertionError("%r answered %r" % (request, answer))
            time.sleep(1.2)  # its confirming poll is over: the bus is free again
        return times


def transmit_dropped(binary, simulator, samples):
    with shared_station(binary, simulator, "rig = IC-7300\nspeed = 115200\n",
                        ("--rig", "IC-7300", "--speed", "115200")) as (port, sim):
        probe = share_port.Client(port)
        probe.sock.sendall(b"\\dump_state\n")
        while not probe.buffer.endswith(b"done\n"):
            probe.buffer += probe.sock.recv(65536)
        if b"ptt_type=0x1" not in probe.buffer:
            return None
        times = []
        for _ in range(samples):
            keyer = subprocess.Popen(
                [sys.executable, "-c",
                 "import socket,time\n"
                 "s=socket.create_connection(('127.0.0.1',%d))\n"
                 "s.sendall(b'T 1\\n'); print(s.recv(100).decode(), flush=True)\n"
                 "time.sleep(60)\n" % port], stdout=subprocess.PIPE, text=True)
            keyer.stdout.readline()
            mark = sim.mark()
            began = time.monotonic()
            keyer.send_signal(signal.SIGKILL)
            keyer.wait()
            sim.wait_log("1C 00 00", since=mark, timeout=5)
            times.append(time.monotonic() - began)
            time.sleep(0.5)
        return times


def show(name, times, target):
    if not times:
        print("%-50s not measured: the profile has no transmit command" % name)
        return
    print("%-50s median %7.2f ms  worst %7.2f ms over %d  (target %s)" % (
        name, statistics.median(times) * 1000, max(times) * 1000, len(times), target))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rigdx", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--samples", type=int, default=16)
    args = parser.parse_args()
    e2e.SIMULATOR = args.sim
    show("client set answered, IC-735 at 1200",
         set_answered(args.rigdx, args.sim, "", (), args.samples), "under 150 ms")
    show("client set answered, IC-7300 at 115200",
         set_answered(args.rigdx, args.sim, "rig = IC-7300\nspeed = 115200\n",
                      ("--rig", "IC-7300", "--speed", "115200"), args.samples), "under 5 ms")
    show("transmit dropped after the keyer's disconnect",
         transmit_dropped(args.rigdx, args.sim, max(4, args.samples // 4)), "under 500 ms")


if __name__ == "__main__":
    main()
