#!/usr/bin/python3
"""The rig over the network, black box: rigdx with COM1 at Debian's ser2net on loopback.

ser2net serves the station's COM1 pseudo-terminal, whose far end whole_program.py's tap holds:
every byte ser2net writes to the port is timed there, then crosses a 1200-baud wire to
rigdx-sim. The same F runs in a station whose COM1 is that pseudo-terminal itself.
  key to the first byte of its frame: the Enter of F's answer to the first 05h byte on the port
  a whole F at 1200 baud: the Enter to the status line redrawn after the confirming poll
each through ser2net raw, through ser2net with RFC 2217, and on the local pty.
Usage: bench/network_port.py [--rigdx PATH] [--sim PATH] [--keys N]

Not a test: the figures are printed beside their targets.
"""
import argparse
import multiprocessing
import os
import signal
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import whole_program as wp  # noqa: E402  (the tapped session, the screen, the station)
import test_network_port as net  # noqa: E402  (ser2net as the end-to-end tests run it)

e2e = wp.e2e


def job_whole_f(binaries, way, count):
    """`count` presses of F (14250 and 7050 in turn): key to 05h and the whole F, in seconds."""
    station = e2e.ready_station()
    server = None
    if way != "local pty":
        port = net.free_port()
        rfc2217 = way == "ser2net RFC 2217"
        station.write("RIGDX.INI", "com1 = %s://127.0.0.1:%d\n" %
                      ("rfc2217" if rfc2217 else "tcp", port))
        # ser2net opens the port at the first connection: by then the session has linked it.
        server = net.Ser2net([(os.path.join(station.path, "COM1"), port, rfc2217)])
    session = wp.Session(binaries["rigdx"], binaries["sim"], station=station)
    try:
        session.to_command_loop()
        samples = []
        for n in range(count):
            session.quiet(0.05)
            session.press("f")
            session.wait(lambda: "FREQUENCY (KHz)" in session.text(), what="the F question")
            session.press(("14250", "7050")[n % 2])
            session.quiet(0.05)
            offset = len(session.line_out)
            key_at = session.press("\r")
            session.wait(lambda: session.frame_time(0x05, offset), what="the 05h frame")
            sent_at, after = session.frame_time(0x05, offset)
            end = session.wait_poll(after, sent_at)["end"]
            samples.append((sent_at - key_at, end - key_at))
        return way, samples
    finally:
        session.close()
        if server:
            server.close()


def run_job(job):
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    return job_whole_f(*job)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rigdx", default=wp.find_binary(["app/rigdx", "platform/rigdx"]))
    parser.add_argument("--sim", default=wp.find_binary(["sim/rigdx-sim"]))
    parser.add_argument("--keys", type=int, default=20, help="presses of F in each station")
    options = parser.parse_args()
    for path in (options.rigdx, options.sim, net.SER2NET or "ser2net"):
        if not os.access(path, os.X_OK):
            raise SystemExit("not found: %s" % path)
    binaries = {"rigdx": options.rigdx, "sim": options.sim}
    ways = ("local pty", "ser2net raw", "ser2net RFC 2217")
    with multiprocessing.Pool(len(ways)) as pool:
        try:
            results = dict(pool.map(run_job, [(binaries, way, options.keys) for way in ways]))
        except wp.BenchFailure as failure:
            raise SystemExit("network_port: %s" % failure)
    floor = wp.harness_floor()
    print("harness floor (pty + this loop)   median %.3f ms, worst %.3f ms" %
          (wp.ms(floor[0]), wp.ms(floor[1])))
    print("%d presses of F each, 1200 baud, IC-735; median (worst)" % options.keys)
    local_whole = statistics.median(t[1] for t in results["local pty"])
    for way in ways:
        key = [t[0] for t in results[way]]
        whole = [t[1] for t in results[way]]
        line = "  %-17s Enter -> 05h %.3f ms (%.3f)   whole F %.1f ms (%.1f)" % (
            way, wp.ms(statistics.median(key)), wp.ms(max(key)), wp.ms(statistics.median(whole)),
            wp.ms(max(whole)))
        if way != "local pty":
            ratio = statistics.median(whole) / local_whole - 1
            line += "   key %s (< 3 ms), F %+.1f %% of the local pty's %s (within 5 %%)" % (
                wp.verdict(statistics.median(key) < 0.003), ratio * 100,
                wp.verdict(abs(ratio) <= 0.05))
        print(line)


if __name__ == "__main__":
    main()
