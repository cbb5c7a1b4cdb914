#!/usr/bin/python3
# Reliability figures of saves cut short: the real rigdx saves its directory and is sent
# SIGTERM, SIGHUP, SIGINT or SIGKILL around the save, half the time aimed at the moment the
# temporary file exists. Prints per signal the kills, temporary files left at once, those
# left after the next start, and how many aimed kills came during the save.
# Usage: bench/kill_during_save.py [rounds] (the binaries from build/, as the e2e tests take)
import os
import signal
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.join(HERE, "..", "build")
os.environ.setdefault("RIGDX_BINARY", os.path.join(BUILD, "app", "rigdx"))
os.environ.setdefault("RIGDX_SIM", os.path.join(BUILD, "sim", "rigdx-sim"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import test_bounds  # noqa: E402


class Figures(test_bounds.e2e.StationCase):
    rounds = 80

    def runTest(self):
        signals = (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGKILL)
        figures = test_bounds.kill_during_saves(self, signals, self.rounds)
        for number, (kills, left, after, hits) in figures.items():
            print("%-8s %3d kills, %2d aimed during the save: %2d temporary files left, %d after "
                  "the next start" % (signal.Signals(number).name, kills, hits, left, after))


if __name__ == "__main__":
    Figures.rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 80
    result = unittest.TextTestRunner(verbosity=0).run(Figures())
    sys.exit(0 if result.wasSuccessful() else 1)
