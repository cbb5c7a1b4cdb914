# Failures the real program meets outside itself: a controller port that cannot be opened at
# start-up, the rig's line dropped while the program runs, and a write-protected directory
# file when the browser saves (the file made immutable, which binds root as well).
import os
import shutil
import subprocess
import unittest

import rigdx_e2e as e2e

PROMPT = "SELECTION, (E)DIT, (L)OAD A MEMORY, (B)LOCK LOAD MEMORIES, (S)CAN OR (Q)UIT? "


class ControllerPortAtStartUp(e2e.StationCase):
    def test_a_port_that_cannot_be_opened_ends_the_program_naming_it(self):
        def dangling(path):
            os.symlink(path + "-unplugged", path)

        def regular_file(path):
            with open(path, "wb") as f:
                f.write(b"not a port\r\n")

        for what, make in [("dangling link", dangling), ("regular file", regular_file),
                           ("folder", os.mkdir)]:
            with self.subTest(com1=what):
                station = self.make_station()
                make(os.path.join(station.path, "COM1"))
                program = self.start_program(station)
                status, err = program.wait_exit(timeout=10)
                self.assertNotEqual(status, 0)
                self.assertEqual(err, "rigdx: COM1: device unavailable (error 68)\n")
                self.assertTrue(program.terminal_restored())
                if what == "regular file":
                    self.assertEqual(station.read("COM1"), b"not a port\r\n")

    def test_a_port_leading_to_an_absent_device_names_it_and_the_doctor(self):
        station = self.make_station()
        os.symlink("/dev/rigdx-test-no-such-port", os.path.join(station.path, "COM1"))
        program = self.start_program(station)
        status, err = program.wait_exit(timeout=10)
        self.assertEqual(status, 1)
        self.assertEqual(err, "rigdx: COM1 (-> /dev/rigdx-test-no-such-port): device "
                              "unavailable (error 68); rigdx-doctor explains\n")


class MissingPicture(e2e.StationCase):
    def test_ctrl_c_or_quit_at_a_missing_picture_names_it_and_ends_with_1(self):
        for leave in ("\x03", "quit" + e2e.ENTER):
            with self.subTest(leave=leave):
                station = self.make_station()
                station.remove("SC1CRDX.SCR")
                self.start_simulator(station)
                program = self.start_program(station)
                program.wait_text("File not found. New file name:? ", row=1)
                program.send(e2e.ENTER)
                program.wait_text("SC1CRDX.SCR: file not found", row=24)
                program.send(leave)
                status, err = program.wait_exit()
                self.assertEqual(status, 1)
                self.assertEqual(err, "rigdx: SC1CRDX.SCR: file not found (error 53)\n")
                self.assertTrue(program.terminal_restored())


class TerminalPortAbsent(e2e.StationCase):
    def test_escape_at_key_b_without_a_terminal_port_returns_to_the_prompt(self):
        station = self.make_station()
        os.symlink("/dev/rigdx-test-no-such-port", os.path.join(station.path, "COM2"))
        self.start_simulator(station)
        program = self.start_program(station)
        self.past_title(program)
        program.send("b")
        program.wait_text("ERROR #  68 ", row=19)
        program.wait_text("COM2", row=24)
        program.wait_text("device unavailable", row=24)
        program.wait_text("Esc returns to the command prompt", row=25)
        program.send(e2e.ESC)
        e2e.wait_command_loop(program)
        self.assertNotIn("ERROR", program.row(19))
        program.send("e")
        program.wait_text("ARE YOU SURE (Y/N) ?")
        program.send("y")
        self.assertEqual(program.wait_exit(), (0, ""))


class LineDropped(e2e.StationCase):
    def test_a_hang_up_polls_the_rig_again_on_the_fresh_line(self):
        station, sim, program = self.start_at_command_loop()
        # Changed on the rig alone: only a new poll can bring it to the status line.
        sim.panel_answer("dial 10136")
        sim.panel_answer("mode CW")
        mark = sim.panel("break")
        sim.wait_log(" line plugged in again: ", since=mark)
        sim.wait_log(" rx FE FE 04 02 03 FD ", since=mark)
        e2e.wait_status(program, " 10136 KHz", "CW  ")
        self.assertIsNone(program.process.poll())

        # The program goes on working on the new line and ends normally.
        sim.panel_answer("dial 7074")
        program.send("r")
        e2e.wait_status(program, " 7074 KHz", "CW  ")
        program.send("e")
        program.wait_text("ARE YOU SURE (Y/N) ?")
        program.send("y")
        self.assertEqual(program.wait_exit(), (0, ""))


def set_immutable(path, on):
    return subprocess.run(["chattr", "+i" if on else "-i", path], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


class WriteProtectedDirectory(e2e.StationCase):
    def test_saving_waits_for_the_protection_to_go_and_then_writes(self):
        if not shutil.which("chattr"):
            self.skipTest("chattr is not installed")
        station = self.make_station()
        self.start_simulator(station)
        path = os.path.join(station.path, "RIGDX.DIR")
        before = station.read("RIGDX.DIR")
        if not set_immutable(path, True):
            self.skipTest("this file system cannot make a file immutable")
        self.addCleanup(set_immutable, path, False)
        try:
            with open(path, "ab"):
                pass
            self.skipTest("an immutable file is still writable here")
        except PermissionError:
            pass
        names = sorted(os.listdir(station.path))

        program = self.start_program(station)
        self.past_title(program)
        program.send("t")
        program.wait_text(PROMPT, row=25)
        program.send("e" + e2e.ENTER)
        for question, answer in [("DIRECTORY #", "2"), ("NAME OF ENTRY", "WWV 5 MHZ"),
                                 ("FREQUENCY (KHz)", "5000")]:
            program.wait_text(question + "? ", row=25)
            program.send(answer + e2e.ENTER)
        program.wait_text("MODE  (L)SB", row=25)
        program.send("a")
        program.wait_text(PROMPT, row=25)
        program.send("q" + e2e.ENTER)

        program.wait_text("Disk write protected. Change and press ENTER")
        self.assertNotIn("ENTER?", program.text())
        self.assertEqual(station.read("RIGDX.DIR"), before)
        self.assertEqual(sorted(os.listdir(station.path)), names)  # no temporary file left

        self.assertTrue(set_immutable(path, False))
        program.send(e2e.ENTER)
        e2e.wait_command_loop(program)
        old_line = b"\r\nWWV FORT COLLINS 5 MHZ,5000,AM\r\n"
        self.assertEqual(before.count(old_line), 1)
        self.assertEqual(station.read("RIGDX.DIR"),
                         before.replace(old_line, b"\r\nWWV 5 MHZ,5000,AM\r\n"))


if __name__ == "__main__":
    unittest.main()
