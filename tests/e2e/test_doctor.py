# rigdx-doctor in the demo's station folder: COM1 leads to the simulator program's
# pseudo-terminal, there is no COM2. Neither is a problem, and no advice names a ttyUSB device.
import os
import socket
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



class DoctorBesideRigdx(e2e.StationCase):
    """While rigdx runs on COM1 the probe and the scan send nothing and say how to ask the rig."""

    def test_the_probe_and_the_scan_leave_rigdx_s_line_alone(self):
        if not DOCTOR:
            self.skipTest("RIGDX_DOCTOR is not set: the doctor is not built")
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        station = self.make_station()
        station.write("RIGDX.INI", "share = 127.0.0.1:%d\n" % port)
        sim = self.start_simulator(station)
        program = self.start_program(station)
        self.past_title(program)
        e2e.wait_status(program, " 14250 KHz", "USB ")
        mark = sim.mark()
        for arguments in (["--probe"], ["--probe", "--scan"]):
            with self.subTest(arguments=arguments):
                done = subprocess.run([os.path.abspath(DOCTOR)] + arguments, cwd=station.path,
                                      capture_output=True, text=True, timeout=20)
                # rigdx on its port is no problem (a second serial port of this machine as
                # COM2 may be one of its own).
                if not os.path.exists("/dev/ttyS1"):
                    self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                self.assertNotIn("Next: end that program", done.stdout)
                self.assertRegex(done.stdout, r"is held open by rigdx \(pid %d\)"
                                 % program.process.pid)
                self.assertIn("rigctl -m 2 -r 127.0.0.1:%d f" % port, done.stdout)
        # R's poll comes after anything the doctor could have sent (the probe's question is
        # the same frame): since the mark, the simulator heard R's two questions and no more.
        program.send("r")
        sim.wait_log(" tx FE FE 02 04 04 01 FD ", since=mark)
        heard = [line.split(" rx ")[1].split("  ")[0] for line in sim.lines_since(mark)
                 if " rx " in line]
        self.assertEqual(heard, ["FE FE 04 02 03 FD", "FE FE 04 02 04 FD"])

    def test_the_plain_run_beside_rigdx_points_past_the_probe(self):
        if not DOCTOR:
            self.skipTest("RIGDX_DOCTOR is not set: the doctor is not built")
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        station = self.make_station()
        station.write("RIGDX.INI", "share = 127.0.0.1:%d\n" % port)
        self.start_simulator(station)
        program = self.start_program(station)
        self.past_title(program)
        done = subprocess.run([os.path.abspath(DOCTOR)], cwd=station.path, capture_output=True,
                              text=True, timeout=20)
        last = done.stdout.splitlines()[-1]
        self.assertTrue(last.startswith("probe: not run"), done.stdout)
        self.assertNotIn("run rigdx-doctor --probe", last)
        self.assertIn("rigctl -m 2 -r 127.0.0.1:%d f" % port, last)


if __name__ == "__main__":
    unittest.main()
