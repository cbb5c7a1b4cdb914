#!/usr/bin/python3
"""What a client reads from the shared port, black box: figures beside their targets.

rigdx runs in a pseudo-terminal in a temporary station folder, shared on a loopback port, with
the simulator program as the rig on COM1:
  gpredict's Doppler tuning on the IC-9700 at 19200 baud: `F VFOA <hertz>` ten times a second
    (after `\\set_vfo_opt 1`), from the request to the simulator taking its frame (its log's
    time stamps), and the read-back of each to the hertz;
  requests behind a dialogue (the F prompt open): from the request to its answer;
  a program connecting while 20 hostile local clients flood the port: from its connection to
  its first answer, and how many of its attempts were refused.

Not a test: nothing is asserted and CI does not run it.
"""
import argparse
import datetime
import os
import socket
import statistics
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import rigdx_e2e as e2e  # noqa: E402
import share_port  # noqa: E402  (the port helpers and the client)


def summary(times):
    return "median %.1f ms, worst %.1f ms over %d" % (1000 * statistics.median(times),
                                                      1000 * max(times), len(times))


class Shared:
    def __init__(self, binary, simulator, ini, sim_options):
        self.port = share_port.free_port()
        self.station = e2e.ready_station()
        self.station.write("RIGDX.INI", "share = 127.0.0.1:%d\n%s" % (self.port, ini))
        self.sim = e2e.Simulator(self.station, 1, sim_options, binary=simulator)
        self.program = e2e.Program(self.station, binary=binary)
        self.program.wait_text("PRESS ANY KEY", timeout=10)
        self.program.send(" ")
        e2e.wait_command_loop(self.program)

    def close(self):
        self.program.close()
        self.sim.close()
        self.station.cleanup()


def log_moment(line):
    """The simulator's time stamp of a log line, as seconds of today's wall clock."""
    stamp = datetime.datetime.strptime(line.split()[0], "%H:%M:%S.%f")
    return stamp.hour * 3600 + stamp.minute * 60 + stamp.second + stamp.microsecond / 1e6


def wall_of_day():
    now = datetime.datetime.now()
    return now.hour * 3600 + now.minute * 60 + now.second + now.microsecond / 1e6


def doppler(binary, simulator, seconds=10):
    shared = Shared(binary, simulator, "rig = IC-9700\n", ("--rig", "IC-9700"))
    try:
        client = share_port.Client(shared.port)
        client.open()
        client.ask(b"\\set_vfo_opt 1\n")
        delays, wrong = [], 0
        hertz = 145800000
        for i in range(seconds * 10):
            hertz += 7  # the pass's Doppler shift, a few hertz a step
            mark = shared.sim.mark()
            sent = wall_of_day()
            answer = client.ask(b"F VFOA %d\n" % hertz)
            line = shared.sim.wait_log("set frequency", since=mark, timeout=5)
            delays.append(log_moment(line) - sent)
            if answer != [b"RPRT 0"] or client.ask(b"f VFOA\n") != [b"%d" % hertz]:
                wrong += 1
            time.sleep(max(0.0, 0.1 - (wall_of_day() - sent)))
        return delays, wrong
    finally:
        shared.close()


def behind_dialogue(binary, simulator, samples=5):
    shared = Shared(binary, simulator, "", ())
    try:
        client = share_port.Client(shared.port)
        client.open()
        times = {b"f\n": [], b"F 7074000\n": []}
        for _ in range(samples):
            time.sleep(1.2)  # the state is stale: the get needs the rig
            shared.program.send("f")
            shared.program.wait_text("FREQUENCY (KHz)", timeout=10)
            for request in times:
                began = time.perf_counter()
                client.ask(request)
                times[request].append(time.perf_counter() - began)
            shared.program.send(e2e.ENTER)
            e2e.wait_command_loop(shared.program)
        return times
    finally:
        shared.close()


def flood(binary, simulator, hostile=20, attempts=20):
    shared = Shared(binary, simulator, "", ())
    stop = threading.Event()

    def hostile_client():
        while not stop.is_set():
            try:
                s = socket.create_connection(("127.0.0.1", shared.port), timeout=2)
                s.settimeout(0.05)
                while not stop.is_set():
                    s.sendall(b"f\nm\nF 7074000\n" * 50 + b"zzzz\n" * 50)
                    try:
                        if not s.recv(65536):
                            break
                    except socket.timeout:
                        pass
            except OSError:
                time.sleep(0.01)

    threads = [threading.Thread(target=hostile_client, daemon=True) for _ in range(hostile)]
    for t in threads:
        t.start()
    time.sleep(1.0)
    firsts, refused = [], 0
    reasons = {}
    try:
        for _ in range(attempts):
            began = time.perf_counter()
            try:
                s = socket.create_connection(("127.0.0.1", shared.port), timeout=5)
                s.sendall(b"\\chk_vfo\n")
                if not s.recv(100):
                    refused += 1
                    reasons["closed"] = reasons.get("closed", 0) + 1
                else:
                    firsts.append(time.perf_counter() - began)
                s.close()
            except OSError as e:
                refused += 1
                reasons[type(e).__name__] = reasons.get(type(e).__name__, 0) + 1
            time.sleep(0.2)
    finally:
        stop.set()
        for t in threads:
            t.join(timeout=3)
        shared.close()
    if reasons:
        print("  refused as: %s" % ", ".join("%s %d" % kv for kv in sorted(reasons.items())))
    return firsts, refused


def main():
    build = os.path.join(HERE, "..", "build")
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--rigdx", default=os.path.join(build, "app", "rigdx"))
    parser.add_argument("--sim", default=os.path.join(build, "sim", "rigdx-sim"))
    arguments = parser.parse_args()
    binary, simulator = arguments.rigdx, arguments.sim
    delays, wrong = doppler(binary, simulator)
    print("IC-9700 F VFOA, 10 a second, request to frame at the rig  %s  (target < 100 ms); "
          "%d read back wrong" % (summary(delays), wrong))
    for request, times in behind_dialogue(binary, simulator).items():
        print("behind the F prompt, %-12r answered %s  (target < 1 s)" % (request, summary(times)))
    firsts, refused = flood(binary, simulator)
    if firsts:
        print("during a flood of 20 clients, first answer %s  (target < 200 ms); %d of %d refused"
              % (summary(firsts), refused, refused + len(firsts)))
    else:
        print("during a flood of 20 clients, every attempt refused (%d)" % refused)


if __name__ == "__main__":
    main()
