#!/usr/bin/python3
# Keys typed far ahead at the command loop: X (no command) for 1 MiB, or the given MiB, then
# R. Prints how long after the terminal took the last key R's status question reached the
# line, how long all the keys took, and the peak memory before and after.
# Usage: bench/typed_ahead_r.py [MiB ...] (the binaries from build/, as the e2e tests take)
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.join(HERE, "..", "build")
os.environ.setdefault("RIGDX_BINARY", os.path.join(BUILD, "app", "rigdx"))
os.environ.setdefault("RIGDX_SIM", os.path.join(BUILD, "sim", "rigdx-sim"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import rigdx_e2e as e2e  # noqa: E402
import test_bounds  # noqa: E402


def figures(mebibytes):
    station = e2e.ready_station()
    sim = e2e.Simulator(station)
    program = e2e.Program(station)
    try:
        program.wait_text("PRESS ANY KEY", timeout=10)
        program.send(" ")
        e2e.wait_command_loop(program)
        e2e.wait_status(program, " 14250 KHz", "USB ")
        before = test_bounds.peak_memory_kib(program.process.pid)
        mark = sim.mark()
        keys = b"x" * (mebibytes << 20) + b"r"
        began = time.monotonic()
        for start in range(0, len(keys), 4096):
            program.send(keys[start:start + 4096])
        taken = time.monotonic()
        sim.wait_log(test_bounds.STATUS_QUESTION, since=mark, timeout=60)
        answered = time.monotonic()
        after = test_bounds.peak_memory_kib(program.process.pid)
        print("%d MiB of keys typed ahead: R's question %.3f s after the terminal took the last "
              "key; all keys in %.1f s (%.0f keys/s); peak memory %d -> %d KiB"
              % (mebibytes, answered - taken, taken - began, len(keys) / (taken - began), before,
                 after))
    finally:
        program.close()
        sim.close()
        station.cleanup()


if __name__ == "__main__":
    for size in [int(a) for a in sys.argv[1:]] or [1]:
        figures(size)
