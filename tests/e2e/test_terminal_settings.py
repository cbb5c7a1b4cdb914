# Terminal mode and the settings editor in the real program: keys and bytes through a pty the
# test holds as COM2 while the simulated rig waits on COM1, the way back to the controller
# port, and new settings written to RIGDX.PIF with the restart on the other port.
import unittest

import rigdx_e2e as e2e


class TerminalMode(e2e.StationCase):
    def setUp(self):
        station = self.make_station()  # controller port 1, terminal port 2
        self.sim = self.start_simulator(station)
        self.terminal = e2e.SerialPort(station, number=2)
        self.addCleanup(self.terminal.close)
        self.program = self.start_program(station)
        self.past_title(self.program)
        e2e.wait_status(self.program, " 14250 KHz", "USB ")

    def wait_sent(self, expected):
        e2e.wait_until(lambda: bytes(self.terminal.received) == expected,
                       what=lambda: "%r on COM2, got %r" % (expected,
                                                            bytes(self.terminal.received)))

    def enter_terminal(self):
        self.program.send("b")
        self.program.wait_text("<ESC> TO RETURN", row=20)

    def test_keys_go_out_and_bytes_come_in_in_order(self):
        program = self.program
        self.enter_terminal()
        rig_mark = self.sim.mark()
        program.send("A")
        self.wait_sent(b"\x41")
        program.wait_text("A", row=21)
        self.terminal.send(b"CQ TEST \x82")  # a byte above 7Fh shows as its code page 437 glyph
        program.wait_for(lambda: program.row(21).startswith("ACQ TEST \u00e9"),
                         what="received bytes")
        program.send("k")
        self.wait_sent(b"Ak")
        self.terminal.send(b"?!")
        program.wait_for(lambda: program.row(21).startswith("ACQ TEST \u00e9k?!"), what="in order")
        self.assertEqual(self.sim.lines_since(rig_mark), [])  # the rig heard nothing of it

        program.send(e2e.ESC)
        self.sim.wait_log(" rx FE FE 04 02 03 FD ", since=rig_mark)
        e2e.wait_status(program, " 14250 KHz", "USB ")
        self.assertNotIn("<ESC> TO RETURN", program.text())
        self.assertEqual(bytes(self.terminal.received), b"Ak")  # Esc itself is not sent

    def test_after_esc_the_next_frame_goes_to_the_controller_port(self):
        program = self.program
        program.send("#")
        program.wait_text(" STATUS CHECKING DISABLED ", row=19)
        self.enter_terminal()
        program.send("x")
        self.wait_sent(b"x")
        program.send(e2e.ESC)
        e2e.wait_command_loop(program)
        rig_mark = self.sim.mark()
        program.send("v")
        program.wait_text(" VFO-(A)  OR  VFO-(B)", row=20)
        program.send("b")
        self.sim.wait_log(" rx FE FE 04 02 07 01 FD ", since=rig_mark)
        program.wait_text(" SOURCE-> VFO 'B '", row=25)
        self.assertEqual(bytes(self.terminal.received), b"x")


class SettingsEditor(e2e.StationCase):
    def test_new_settings_are_saved_and_the_restart_uses_the_new_port(self):
        station = self.make_station()
        self.assertEqual(station.read("RIGDX.PIF"), b" 1 , 2 , 1 , 1 , 2 \r\n")
        first = self.start_simulator(station)
        program = self.start_program(station)
        self.past_title(program)
        e2e.wait_status(program, " 14250 KHz", "USB ")

        program.send("o")
        for question, key in [("COM PORT FOR CONTROLLER", "2"),
                              ("COM PORT FOR DUMB TERMINAL", "1"),
                              ("(C)OLOR OR (M)ONOCHROME MONITOR ?", "C"),
                              ("KEYBOARD BEEPS (Y/N) ?", "Y")]:
            program.wait_text(question, row=20)
            program.send(key)
        program.wait_text("SCAN DELAY (SECONDS)? ", row=20)
        second = self.start_simulator(station, number=2,
                                      options=["--frequency", "18100000", "--mode", "CW"])
        first_mark = first.mark()
        screens = program.screens_mark()
        program.send("2.5" + e2e.ENTER)

        program.wait_for(lambda: program.was_shown("PRESS ANY KEY", 21, since=screens),
                         what="the title after saving")
        self.assertEqual(station.read("RIGDX.PIF"), b" 2 , 1 , 1 , 1 , 2.5 \r\n")
        # The title stays through a redraw of the window, and nothing is asked meanwhile.
        program.resize(24, 80)
        program.wait_text("enlarge", row=1)
        program.resize(25, 80)
        program.wait_text("PRESS ANY KEY", row=21)
        self.assertEqual(second.find(" rx "), [])

        program.send(" ")
        second.wait_log(" rx FE FE 04 02 03 FD ")
        second.wait_log(" rx FE FE 04 02 04 FD ")
        e2e.wait_status(program, " 18100 KHz", "CW  ")
        self.assertEqual(first.find(" rx ", since=first_mark), [])


if __name__ == "__main__":
    unittest.main()
