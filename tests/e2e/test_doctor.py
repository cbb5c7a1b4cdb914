# rigdx-doctor in the demo's station folder: COM1 leads to the simulator program's
# pseudo-terminal, there is no COM2. Neither is a problem, and no advice names a ttyUSB device.
import os
import subprocess
import unittest

import rigdx_e2e as e2e

DOCTOR = os.environ.get("RIGDX_DOCTOR", "")


class DoctorInTheDemo(e2e.StationCase):
    def test_the_simulators_line_and_a_missing_terminal_port_are_no_problems(self):
        if not DOCTOR:
            self.skipTest("RIGDX_DOCTOR is not set: the doctor is not built")
        station = self.make_station()
        self.start_simulator(station)
        done = subprocess.run([DOCTOR], cwd=station.path, capture_output=True, text=True,
                              timeout=20)
        report = done.stdout
        com1 = [line for line in report.splitlines() if line.startswith("COM1: ")]
        self.assertTrue(any("is a pseudo-terminal whose other end rigdx-sim (pid " in line
                            for line in com1), report)
        self.assertNotIn("held open by", report)
        self.assertNotIn("/dev/ttyUSB", report)
        if os.path.exists("/dev/ttyS1"):
            return  # this machine has a second serial port: COM2 is not missing here
        self.assertIn("COM2: there is no COM2 here and no /dev/ttyS1, so terminal mode (key B) "
                      "has no port. Next: nothing to do unless you use terminal mode; for it, "
                      "plug the serial adapter in; ls -l /dev/serial/by-id/ then shows its name",
                      report)
        self.assertEqual(done.returncode, 0, report)


if __name__ == "__main__":
    unittest.main()
