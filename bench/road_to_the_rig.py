#!/usr/bin/python3
"""The road to the rig, black box, one run beside its anchors:
  stale f   a client's `f` after 1.2 s idle (the state stale, so the rig is asked), against
            Hamlib's rigctld on a second identical simulator: IC-735 at 1200 baud and IC-7300
            at 115200 (target: at most 1.2 times rigctld's)
  F         F's Enter to the status line confirmed by the rig, IC-7300 at 115200, through
            ser2net (raw and RFC 2217) against the same rig on a local pty (target: at most 1.3
            times the pty's); ser2net set as README's recipe says, and once with its defaults
            (which gather the rig's bytes for up to 20 character times before sending them)
  polls     R twenty times over a link of 100 ms round trip (a delaying relay of this script
            between rigdx and ser2net), the rig's dial and mode moved before each: how many
            polls the status line confirms (target: 20 of 20), IC-735 at 1200 raw and IC-7300
            at 19200 with RFC 2217
Usage: bench/road_to_the_rig.py [--rigdx PATH] [--sim PATH] [--samples N] [--only PARTS]

Needs Debian's ser2net and Hamlib's rigctld. Not a test: the figures are printed beside their
targets.
"""
import argparse
import multiprocessing
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import rigdx_e2e as e2e  # noqa: E402
import share_port  # noqa: E402  (the client, free ports, listening)
import test_network_port as net  # noqa: E402  (ser2net and the delaying relay)
import whole_program as wp  # noqa: E402  (find_binary)

RIGS = {
    "IC-735 at 1200": {"ini": "", "sim": (), "model": "3019", "speed": 1200, "address": 4},
    "IC-7300 at 115200": {"ini": "rig = IC-7300\nspeed = 115200\n",
                          "sim": ("--rig", "IC-7300", "--speed", "115200"), "model": "3073",
                          "speed": 115200, "address": 0x94},
}
IDLE = 1.2
# The options of README's ser2net recipe.
RECIPE = ["kickolduser: true", "chardelay: false"]


def stale_f_rigdx(binaries, rig, samples):
    e2e.SIMULATOR = binaries["sim"]
    setup = RIGS[rig]
    port = share_port.free_port()
    station = e2e.ready_station()
    station.write("RIGDX.INI", setup["ini"] + "share = 127.0.0.1:%d\n" % port)
    sim = e2e.Simulator(station, 1, setup["sim"], binary=binaries["sim"])
    program = e2e.Program(station, binary=binaries["rigdx"])
    try:
        program.wait_text("PRESS ANY KEY", timeout=10)
        program.send(" ")
        e2e.wait_command_loop(program)
        client = share_port.Client(port)
        client.open()
        return stale_times(client, samples)
    finally:
        program.close()
        sim.close()
        station.cleanup()


def stale_f_rigctld(binaries, rig, samples):
    rigctld = shutil.which("rigctld")
    if not rigctld:
        return None
    setup = RIGS[rig]
    station = e2e.Station()
    sim = e2e.Simulator(station, 1, setup["sim"], binary=binaries["sim"])
    port = share_port.free_port()
    daemon = subprocess.Popen([rigctld, "-m", setup["model"], "-r",
                               os.path.join(station.path, "COM1"), "-s", str(setup["speed"]),
                               "--civaddr=%d" % setup["address"], "-t", str(port)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        e2e.wait_until(lambda: share_port.listening(port), 10, "rigctld listening")
        client = share_port.Client(port)
        client.open()
        return stale_times(client, samples)
    finally:
        daemon.terminate()
        daemon.wait(5)
        sim.close()
        station.cleanup()


def stale_times(client, samples):
    times = []
    for _ in range(samples):
        time.sleep(IDLE)
        began = time.perf_counter()
        client.ask(b"f\n", 1)
        times.append(time.perf_counter() - began)
    return times


def f_confirmed(binaries, way, samples):
    """F's Enter to the status line showing the frequency read back, IC-7300 at 115200."""
    e2e.SIMULATOR = binaries["sim"]
    setup = RIGS["IC-7300 at 115200"]
    station = e2e.ready_station()
    sim = e2e.Simulator(station, 1, setup["sim"], binary=binaries["sim"])
    server = None
    ini = setup["ini"]
    if way != "local pty":
        port = net.free_port()
        rfc2217 = "RFC 2217" in way
        device = os.path.realpath(os.path.join(station.path, "COM1"))
        server = net.Ser2net([(device, port, rfc2217)], speed=115200,
                             options=() if "defaults" in way else RECIPE)
        ini += "com1 = %s://127.0.0.1:%d\n" % ("rfc2217" if rfc2217 else "tcp", port)
    station.write("RIGDX.INI", ini)
    program = e2e.Program(station, binary=binaries["rigdx"])
    try:
        program.wait_text("PRESS ANY KEY", timeout=10)
        program.send(" ")
        e2e.wait_command_loop(program)
        times = []
        for i in range(samples):
            typed = ("14074.5", "14075.5")[i % 2]
            program.send("f")
            program.wait_text("FREQUENCY (KHz)?")
            program.send(typed)
            program.wait_text(typed)
            time.sleep(0.05)
            start = time.monotonic()
            program.send(e2e.ENTER)
            times.append(wait_closely(program, " VFO FREQ-> %s KHz" % typed) - start)
        return times
    finally:
        program.close()
        sim.close()
        if server:
            server.close()
        station.cleanup()


def wait_closely(program, shown, timeout=10.0):
    """The moment row 25 shows `shown` with the poll's banner gone, looked at every 0.2 ms."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        row = program.row(25)
        if shown in row and "REQUESTING" not in row:
            return time.monotonic()
        time.sleep(0.0002)
    raise RuntimeError("the status line never showed %r" % shown)


def polls_over_round_trip(binaries, way, rounds):
    """R `rounds` times over 100 ms round trip; how many the status line confirms within 5 s,
    and the time from R to the confirmed line."""
    e2e.SIMULATOR = binaries["sim"]
    rfc2217 = "RFC 2217" in way
    fast = "19200" in way
    sim_options = ("--rig", "IC-7300", "--speed", "19200") if fast else ()
    station = e2e.ready_station()
    sim = e2e.Simulator(station, 1, sim_options, binary=binaries["sim"])
    device = os.path.realpath(os.path.join(station.path, "COM1"))
    port = net.free_port()
    server = net.Ser2net([(device, port, rfc2217)], speed=19200 if fast else 1200,
                         options=RECIPE)
    proxy = net.DelayingProxy(port, 0.05)
    station.write("RIGDX.INI", ("rig = IC-7300\nspeed = 19200\n" if fast else "") +
                  "com1 = %s://127.0.0.1:%d\n" % ("rfc2217" if rfc2217 else "tcp", proxy.port))
    program = e2e.Program(station, binary=binaries["rigdx"])
    modes = [("CW", "CW  "), ("USB", "USB "), ("LSB", "LSB "), ("AM", "AM  ")]
    confirmed, times = 0, []
    try:
        program.wait_text("PRESS ANY KEY", timeout=10)
        program.send(" ")
        e2e.wait_command_loop(program)
        for n in range(rounds):
            kilohertz = 7000 + n
            name, shown = modes[n % len(modes)]
            sim.panel_answer("dial %d" % kilohertz)
            sim.panel_answer("mode %s" % name)
            start = time.monotonic()
            program.send("r")
            wanted = " VFO FREQ-> %d KHz" % kilohertz
            try:
                program.wait_for(lambda: program.row(25).startswith(wanted) and
                                 program.row(25)[52:56] == shown, 5.0, "the poll")
            except AssertionError:
                continue
            confirmed += 1
            times.append(time.monotonic() - start)
            time.sleep(0.2)
        return confirmed, times
    finally:
        program.close()
        sim.close()
        proxy.close()
        server.close()
        station.cleanup()


def run_job(job):
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    name, function, arguments = job
    return name, function(*arguments)


def ms(seconds):
    return seconds * 1000


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--rigdx", default=wp.find_binary(["app/rigdx"]))
    parser.add_argument("--sim", default=wp.find_binary(["sim/rigdx-sim"]))
    parser.add_argument("--samples", type=int, default=10)
    parser.add_argument("--only", default="stale,f,polls")
    options = parser.parse_args()
    for path in (options.rigdx, options.sim, net.SER2NET or "ser2net"):
        if not os.access(path, os.X_OK):
            raise SystemExit("not found: %s" % path)
    binaries = {"rigdx": options.rigdx, "sim": options.sim}
    parts = options.only.split(",")
    jobs = []
    if "stale" in parts:
        for rig in RIGS:
            jobs.append((("stale", rig, "rigdx"), stale_f_rigdx, (binaries, rig, options.samples)))
            jobs.append((("stale", rig, "rigctld"), stale_f_rigctld,
                         (binaries, rig, options.samples)))
    ways = ("local pty", "ser2net raw", "ser2net RFC 2217", "RFC 2217, defaults")
    if "f" in parts:
        for way in ways:
            jobs.append((("f", way), f_confirmed, (binaries, way, 2 * options.samples)))
    round_trips = ("IC-735 at 1200, raw", "IC-7300 at 19200, RFC 2217")
    if "polls" in parts:
        for way in round_trips:
            jobs.append((("polls", way), polls_over_round_trip, (binaries, way, 20)))
    with multiprocessing.Pool(min(len(jobs), 6)) as pool:
        results = dict(pool.map(run_job, jobs))

    if "stale" in parts:
        print("a client's f after %.1f s idle, median (worst) of %d" % (IDLE, options.samples))
        for rig in RIGS:
            ours = results[("stale", rig, "rigdx")]
            anchor = results[("stale", rig, "rigctld")]
            line = "  %-18s rigdx %6.1f ms (%6.1f)" % (rig, ms(statistics.median(ours)),
                                                     ms(max(ours)))
            if anchor:
                ratio = statistics.median(ours) / statistics.median(anchor)
                line += "   rigctld %6.1f ms (%6.1f)   %.2f times (at most 1.2)" % (
                    ms(statistics.median(anchor)), ms(max(anchor)), ratio)
            print(line)
    if "f" in parts:
        print("F's Enter to the confirmed status line, IC-7300 at 115200, median (worst) of %d"
              % (2 * options.samples))
        local = statistics.median(results[("f", "local pty")])
        for way in ways:
            times = results[("f", way)]
            line = "  %-18s %6.1f ms (%6.1f)" % (way, ms(statistics.median(times)),
                                                 ms(max(times)))
            if way != "local pty":
                line += "   %.2f times the pty's (at most 1.3)" % (statistics.median(times) / local)
            print(line)
    if "polls" in parts:
        print("R twenty times over a link of 100 ms round trip, the rig moved before each")
        for way in round_trips:
            confirmed, times = results[("polls", way)]
            line = "  %-28s %2d of 20 confirmed (target 20)" % (way, confirmed)
            if times:
                line += "   R to confirmed: median %.0f ms, worst %.0f ms" % (
                    ms(statistics.median(times)), ms(max(times)))
            print(line)


if __name__ == "__main__":
    main()
