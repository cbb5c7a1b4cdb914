# The demo script in a terminal: the hint naming the simulator's front-panel pipe stands on
# screen before rigdx takes the terminal, actions written to that pipe reach the simulated rig
# while rigdx runs, and the end leaves the folder without the link and the pipe. The shared port
# it prints is the one of the folder's RIGDX.INI, which it picks itself when another program has
# Hamlib's usual 4532.
import os
import re
import shutil
import socket
import tempfile
import unittest

import rigdx_e2e as e2e

DEMO = os.path.join(e2e.REPO, "scripts", "demo.sh")


class Demo(unittest.TestCase):
    def setUp(self):
        if not e2e.SIMULATOR or os.sep not in e2e.BINARY:
            self.skipTest("the built rigdx and rigdx-sim are given by the build (ctest)")
        self.build = os.path.dirname(os.path.dirname(os.path.abspath(e2e.SIMULATOR)))
        self.folder = tempfile.mkdtemp(prefix="rigdx-demo-test-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.panel = os.path.join(self.folder, "panel")
        # Outside tmux whatever runs the tests: the hint and the Enter are the way.
        env = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "PATH": os.environ["PATH"]}
        self.program = e2e.Program(e2e.Station(source=self.folder), binary="bash", env=env,
                                   arguments=[DEMO, self.build, self.folder])
        self.addCleanup(self.program.close)

    def test_the_panel_hint_is_readable_before_rigdx_and_the_panel_works_meanwhile(self):
        program = self.program
        program.wait_text("press Enter to start rigdx", timeout=20)
        # The rows as lines again: a row filled to its end was wrapped.
        hint = "".join(row if len(row.rstrip()) == len(row) else row.rstrip() + "\n"
                       for row in program.text().split("\n"))
        self.assertIn("front panel is a named pipe", hint)
        self.assertIn("demo:     echo 'dial 14255.00' > %s\n" % self.panel, hint)
        self.assertIn("log, every frame and its answers: %s\n"
                      % os.path.join(self.folder, "rigdx-sim.log"), hint)
        self.assertNotIn("PRESS ANY KEY", hint)
        program.send(e2e.ENTER)
        program.wait_text("PRESS ANY KEY", timeout=10)
        program.send(" ")
        e2e.wait_command_loop(program)
        e2e.wait_status(program, " 14250 KHz", "USB ")
        with open(self.panel, "w") as pipe:
            pipe.write("dial 7100.00\n")
        e2e.wait_until(lambda: "panel dial 7100.00: " in self.sim_log(), what="the panel answer")
        program.send("r")
        e2e.wait_status(program, " 7100 KHz", "USB ")
        program.send("e")
        program.wait_text("ARE YOU SURE (Y/N) ?")
        program.send("y")
        status, _ = program.wait_exit(timeout=15)
        self.assertEqual(status, 0)
        self.assertIn("demo: folder %s kept" % self.folder, program.text())
        self.assertFalse(os.path.lexists(self.panel))
        self.assertFalse(os.path.lexists(os.path.join(self.folder, "COM1")))

    def hint(self):
        self.program.wait_text("press Enter to start rigdx", timeout=20)
        return self.program.text()

    def test_a_port_4532_held_elsewhere_is_passed_over_for_a_free_one(self):
        holder = hold_loopback_port(4532)
        if holder:
            self.addCleanup(holder.close)
        # Held here or by another program: either way the demo cannot have it.
        hint = self.hint()
        with open(os.path.join(self.folder, "RIGDX.INI"), encoding="utf-8") as f:
            written = re.fullmatch(r"share = 127\.0\.0\.1:(\d+)\n", f.read())
        self.assertIsNotNone(written)
        port = written.group(1)
        self.assertNotEqual(port, "4532")
        self.assertIn("the rig is shared on 127.0.0.1:%s: rigctl -m 2 -r 127.0.0.1:%s f"
                      % (port, port), hint)
        self.program.send(e2e.ENTER)
        self.program.wait_text("PRESS ANY KEY", timeout=10)
        # rigdx listens there, before its title picture waits for a key.
        socket.create_connection(("127.0.0.1", int(port)), timeout=10).close()

    def test_the_port_printed_is_the_one_of_the_folders_own_options(self):
        with open(os.path.join(self.folder, "RIGDX.INI"), "w", encoding="utf-8") as f:
            f.write("# kept as it is\nshare = 127.0.0.1:%d   # a port of its own\n" % free_port())
        with open(os.path.join(self.folder, "RIGDX.INI"), encoding="utf-8") as f:
            port = re.search(r"share = 127\.0\.0\.1:(\d+)", f.read()).group(1)
        self.assertIn("the rig is shared on 127.0.0.1:%s: " % port, self.hint())

    def sim_log(self):
        with open(os.path.join(self.folder, "rigdx-sim.log"), encoding="utf-8") as f:
            return f.read()


def hold_loopback_port(port):
    """A listener on 127.0.0.1:PORT, or None when another program has it already."""
    holder = socket.socket()
    holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        holder.bind(("127.0.0.1", port))
        holder.listen(1)
        return holder
    except OSError:
        holder.close()
        return None


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


if __name__ == "__main__":
    unittest.main(verbosity=2)
