# The unpacked package end to end: its rigdx, started in a copy of the station folder it
# carries, against its simulator, in a pseudo-terminal; its manual pages and documents.
# RIGDX_PREFIX is the package's /usr wherever it was unpacked.
import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import time
import types
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rigdx_e2e  # noqa: E402

PREFIX = os.environ.get("RIGDX_PREFIX", "/usr")
PROGRAMS = ("rigdx", "rigdx-sim", "rigdx-doctor", "rigdx-dir", "rigdx-mkscreen")


def installed(*parts):
    return os.path.join(PREFIX, *parts)


class InstalledPackage(unittest.TestCase):
    def test_installed_program_talks_to_the_installed_simulator(self):
        station = rigdx_e2e.Station(source=installed("share/rigdx/station"))
        self.addCleanup(station.cleanup)
        self.assertTrue(os.path.exists(os.path.join(station.path, "RIGDX.DIR")))
        sim = rigdx_e2e.start_helper(
            [installed("bin/rigdx-sim"), "--folder", station.path, "--port", "1",
             "--frequency", "7040000", "--mode", "CW"], station)
        self.addCleanup(lambda: (sim.kill(), sim.wait(), sim.stdin.close(), sim.stdout.close(),
                                 sim.stderr.close()))
        deadline = time.monotonic() + 10
        while not os.path.islink(os.path.join(station.path, "COM1")):
            self.assertLess(time.monotonic(), deadline, "the simulator made no COM1")
            time.sleep(0.05)
        program = rigdx_e2e.Program(station, binary=installed("bin/rigdx"))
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

    def test_a_first_run_in_an_empty_folder_names_the_ready_station_folder(self):
        folder = tempfile.mkdtemp(prefix="rigdx-first-run-")
        self.addCleanup(shutil.rmtree, folder, True)
        # On a terminal, as an operator starts it (without one it ends before the files).
        program = rigdx_e2e.Program(types.SimpleNamespace(path=folder),
                                    binary=installed("bin/rigdx"))
        self.addCleanup(program.close)
        status, err = program.wait_exit(timeout=20)
        self.assertNotEqual(status, 0)
        self.assertEqual(err,
                         "rigdx: RIGDX.DIR: file not found (error 53)\n"
                         "rigdx: start in a copy of the ready station folder: cp -r %s ~/station"
                         " && cd ~/station && %s\n"
                         % (os.path.realpath(installed("share/rigdx/station")),
                            os.path.abspath(installed("bin/rigdx"))))

    def test_every_program_has_its_manual_page(self):
        for name in PROGRAMS:
            with self.subTest(program=name):
                page = installed("share/man/man1", name + ".1.gz")
                with gzip.open(page, "rt", encoding="utf-8") as f:
                    text = f.read()
                self.assertIn(".TH " + name.upper() + " 1 ", text)
                self.assertNotIn("@", text.split("\n.SH", 1)[0], "a value CMake did not fill in")
                rendered = subprocess.run(["man", "-l", page], capture_output=True,
                                          env=dict(os.environ, LANG="C.UTF-8", MANWIDTH="80"))
                self.assertEqual(rendered.returncode, 0, rendered.stderr)
                self.assertIn(b"NAME", rendered.stdout)

    def test_every_program_tells_the_package_version(self):
        version = os.environ.get("RIGDX_VERSION", "")
        self.assertTrue(version, "RIGDX_VERSION is the package's version")
        for name in PROGRAMS:
            with self.subTest(program=name):
                done = subprocess.run([installed("bin", name), "--version"], capture_output=True,
                                      timeout=20)
                self.assertEqual(done.returncode, 0)
                self.assertTrue(done.stdout.decode().startswith(name + " "), done.stdout)
                self.assertTrue(done.stdout.decode().endswith(" " + version + "\n"), done.stdout)

    def test_documents_debian_asks_for(self):
        with open(installed("share/doc/rigdx/copyright"), encoding="utf-8") as f:
            self.assertTrue(f.readline().startswith("Format: https://www.debian.org/doc/"))
        with gzip.open(installed("share/doc/rigdx/changelog.gz"), "rt", encoding="utf-8") as f:
            self.assertRegex(f.readline(), r"^rigdx \([0-9.]+\) unstable; urgency=medium$")


if __name__ == "__main__":
    unittest.main(verbosity=2)
