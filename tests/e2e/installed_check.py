# The installed package end to end: the installed rigdx, started in a copy of the installed
# station folder, against the installed simulator, in a pseudo-terminal.
import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rigdx_e2e  # noqa: E402

PREFIX = os.environ.get("RIGDX_PREFIX", "/usr")


class InstalledPackage(unittest.TestCase):
    def test_installed_program_talks_to_the_installed_simulator(self):
        station = rigdx_e2e.Station(source=os.path.join(PREFIX, "share/rigdx/station"))
        self.addCleanup(station.cleanup)
        self.assertTrue(os.path.exists(os.path.join(station.path, "RIGDX.DIR")))
        sim = rigdx_e2e.start_helper(
            [os.path.join(PREFIX, "bin/rigdx-sim"), "--folder", station.path, "--port", "1",
             "--frequency", "7040000", "--mode", "CW"], station)
        self.addCleanup(lambda: (sim.kill(), sim.wait(), sim.stdin.close(), sim.stdout.close(),
                                 sim.stderr.close()))
        deadline = time.monotonic() + 10
        while not os.path.islink(os.path.join(station.path, "COM1")):
            self.assertLess(time.monotonic(), deadline, "the simulator made no COM1")
            time.sleep(0.05)
        program = rigdx_e2e.Program(station, binary=os.path.join(PREFIX, "bin/rigdx"))
        self.addCleanup(program.close)
        program.wait_text("PRESS ANY KEY", timeout=10)
        program.send("x")
        program.wait_text(" VFO FREQ-> 7040 KHz", row=25, timeout=10)
        program.wait_text("MODE-> CW", row=25, timeout=10)
        program.send("e")
        program.wait_text("ARE YOU SURE (Y/N) ?", timeout=10)
        program.send("y")
        status, _ = program.wait_exit(timeout=10)
        self.assertEqual(status, 0)
        self.assertTrue(shutil.which("man") is None or subprocess.run(
            ["man", "-w", "rigdx"], capture_output=True).returncode == 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
