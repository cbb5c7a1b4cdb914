# The real program where its surroundings push on its limits: no terminal at either end, a
# keyboard typed far ahead, files far past their size, a second program in the same folder,
# saves cut short by signals.
import os
import subprocess
import tempfile
import unittest

import rigdx_e2e as e2e


def run_without_terminal(station, stdin, stdout):
    return subprocess.run([e2e._program_path(e2e.BINARY)], cwd=station.path, stdin=stdin,
                          stdout=stdout, stderr=subprocess.PIPE, timeout=10,
                          env={"TERM": "xterm-256color", "LANG": "C.UTF-8"})


class NoTerminal(e2e.StationCase):
    def test_standard_input_or_output_that_is_no_terminal_ends_with_one_line(self):
        station = self.make_station()
        before = {name: station.read(name) for name in ("RIGDX.PIF", "RIGDX.DIR")}
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        with tempfile.TemporaryFile() as capture, open(os.devnull, "rb") as null:
            cases = (("input", null, slave), ("input", null, capture), ("output", slave, capture))
            for which, stdin, stdout in cases:
                with self.subTest(stream=which, stdin=stdin, stdout=stdout):
                    done = run_without_terminal(station, stdin, stdout)
                    self.assertEqual(done.returncode, 1)
                    self.assertEqual(done.stderr.decode(),
                                     "rigdx: standard %s is not a terminal\n" % which)
            capture.seek(0)
            self.assertEqual(capture.read(), b"", "nothing drawn into the file")
        for name, content in before.items():
            self.assertEqual(station.read(name), content)


if __name__ == "__main__":
    unittest.main()
