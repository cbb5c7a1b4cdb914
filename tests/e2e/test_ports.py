# Port names that lead back to the program's own terminal: the controller port refused at
# start with condition 68, the terminal port refused when terminal mode opens it, and in both
# cases no frame and no line setting ever reaches the operator's terminal.
import os
import termios
import unittest
from unittest import mock

import rigdx_e2e as e2e

FRAME_START = b"\xfe\xfe\x04\x02"
REFUSED = "rigdx: COM1: device unavailable (error 68)\n"


class OwnTerminal(e2e.StationCase):
    def link(self, station, name, target):
        os.symlink(target, os.path.join(station.path, name))

    def start_on_own_terminal(self, station, name):
        """The program on a pty whose device path `name` leads to, known before it starts."""
        master, slave = os.openpty()
        self.link(station, name, os.ttyname(slave))
        with mock.patch("os.openpty", return_value=(master, slave)):
            return self.start_program(station)

    def assert_terminal_untouched(self, program):
        self.assertNotIn(FRAME_START, bytes(program.output))
        # Input and output speeds: an open as a serial port would have set 1200 baud.
        self.assertEqual(termios.tcgetattr(program.slave)[4:6], program.line_settings[4:6])
        self.assertTrue(program.terminal_restored())

    def test_a_controller_port_that_is_the_own_terminal_ends_the_start_with_68(self):
        # The controlling terminal's name, standard input, standard output, the device itself.
        for target in ("/dev/tty", "/proc/self/fd/0", "/proc/self/fd/1", "device"):
            with self.subTest(target=target):
                station = self.make_station(directory=e2e.EMPTY_DIRECTORY)
                if target == "device":
                    program = self.start_on_own_terminal(station, "COM1")
                else:
                    self.link(station, "COM1", target)
                    program = self.start_program(station)
                status, err = program.wait_exit()
                self.assertNotEqual(status, 0)
                self.assertEqual(err, REFUSED)
                self.assert_terminal_untouched(program)

    def test_a_terminal_port_that_is_the_own_terminal_is_refused_with_68(self):
        station = self.make_station(directory=e2e.EMPTY_DIRECTORY)
        rig = e2e.SerialPort(station, 1)
        self.addCleanup(rig.close)
        self.link(station, "COM2", "/dev/tty")
        program = self.start_program(station)
        program.wait_text("TITLE PICTURE", row=1)
        program.send(" ")
        e2e.wait_command_loop(program)
        program.send("b")
        program.wait_text("ERROR #  68")
        program.wait_text("HIT ENTER TO RESUME")
        program.send("quit" + e2e.ENTER)
        status, _ = program.wait_exit()
        self.assertEqual(status, 3)  # the quit answer's status
        self.assert_terminal_untouched(program)


if __name__ == "__main__":
    unittest.main()
