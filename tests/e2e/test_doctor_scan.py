# rigdx-doctor --probe --scan against the simulator program run as rigs of every kind: at its
# own speed and address, with and without read transceiver ID; the RIGDX.INI lines it prints,
# and that it sent nothing but questions.
import os
import subprocess
import unittest

import rigdx_e2e as e2e

DOCTOR = os.environ.get("RIGDX_DOCTOR")


@unittest.skipUnless(DOCTOR, "RIGDX_DOCTOR is not set: the doctor is not built")
class DoctorScan(e2e.StationCase):
    CASES = [
        ("IC-735", [], ["rig = IC-735"]),
        ("IC-7300", ["--speed", "115200"], ["rig = IC-7300", "speed = 115200"]),
        ("IC-9700", [], ["rig = IC-9700"]),
        ("IC-R75", ["--speed", "9600"], ["rig = IC-R75", "speed = 9600"]),
    ]

    def test_the_scan_finds_the_simulator_whatever_rig_it_is(self):
        for rig, options, lines in self.CASES:
            with self.subTest(rig):
                station = self.make_station()
                sim = self.start_simulator(station, options=["--rig", rig] + options)
                done = subprocess.run([os.path.abspath(DOCTOR), "--probe", "--scan"],
                                      cwd=station.path, capture_output=True, text=True,
                                      timeout=90)
                report = done.stdout.splitlines()
                found = [n for n, line in enumerate(report) if "a transceiver answers" in line]
                self.assertEqual(len(found), 1, done.stdout)
                self.assertEqual([line.strip() for line in report[found[0] + 1:]], lines)
                # Only the two questions went out: read frequency and read transceiver ID.
                asked = [line.split(" rx ")[1].split()[4] for line in sim.log() if " rx FE FE " in line]
                self.assertTrue(asked)
                self.assertEqual(set(asked) - {"03", "19"}, set())


if __name__ == "__main__":
    unittest.main()
