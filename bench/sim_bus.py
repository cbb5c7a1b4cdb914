#!/usr/bin/python3
"""The simulator's one-wire bus, black box over its pseudo-terminal: how long after a 6-byte
question is written its echo has come back whole, and its answer, at 1200 baud (the IC-735) and
at 115200 (an IC-7300 following the controller), each over a number of questions (median and
worst). A real line carries 6 bytes in 50 ms at 1200 baud. Not a test: nothing is asserted.

usage: bench/sim_bus.py [build/sim/rigdx-sim] [questions]"""
import os
import select
import statistics
import subprocess
import sys
import tempfile
import termios
import time
import tty

SIM = sys.argv[1] if len(sys.argv) > 1 else "build/sim/rigdx-sim"
QUESTIONS = int(sys.argv[2]) if len(sys.argv) > 2 else 20
SPEEDS = {1200: termios.B1200, 115200: termios.B115200}


def wait_bytes(fd, count, deadline):
    got = b""
    while len(got) < count:
        ready, _, _ = select.select([fd], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            break
        got += os.read(fd, count - len(got))
    return got


def measure(options, address, baud, answer_bytes):
    folder = tempfile.mkdtemp(prefix="rigdx-bench-")
    sim = subprocess.Popen([SIM, "--folder", folder] + options, stdin=subprocess.PIPE,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        while b" ready COM1 " not in sim.stdout.readline():
            pass
        fd = os.open(os.path.join(folder, "COM1"), os.O_RDWR | os.O_NOCTTY)
        tty.setraw(fd)
        attributes = termios.tcgetattr(fd)
        attributes[4] = attributes[5] = SPEEDS[baud]
        termios.tcsetattr(fd, termios.TCSANOW, attributes)
        question = bytes([0xFE, 0xFE, address, 0xE0 if address != 0x04 else 0x02, 0x03, 0xFD])
        echoes, answers = [], []
        for _ in range(QUESTIONS):
            start = time.monotonic()
            os.write(fd, question)
            wait_bytes(fd, len(question), start + 2)
            echoes.append(time.monotonic() - start)
            wait_bytes(fd, answer_bytes, start + 2)
            answers.append(time.monotonic() - start)
            time.sleep(0.05)
        os.close(fd)
        return echoes, answers
    finally:
        sim.terminate()
        sim.wait()


def ms(values):
    return "median %.1f ms, worst %.1f ms" % (statistics.median(values) * 1000,
                                              max(values) * 1000)


for name, options, address, baud, answer in (
        ("IC-735 at 1200", [], 0x04, 1200, 10),
        ("IC-7300 at 115200", ["--rig", "IC-7300"], 0x94, 115200, 11)):
    echoes, answers = measure(options, address, baud, answer)
    print("%-18s echo of 6 bytes back: %s; answer in: %s" % (name, ms(echoes), ms(answers)))
