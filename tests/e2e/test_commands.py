# Front-panel commands of the real program against the simulator program: frequency entry,
# the mode menu, status checking switched off and on again, and the VFO choice, each checked
# on the status line and in the frames the simulated rig logged, on a line with the bus echo.
import unittest

import rigdx_e2e as e2e

BANNER = " STATUS CHECKING DISABLED "


class CommandCase(e2e.StationCase):
    def setUp(self):
        station = self.make_station()
        # The rig starts away from every value the tests set, so each change is visible.
        self.sim = self.start_simulator(
            station, options=["--frequency", "3550000", "--mode", "LSB"])
        self.program = self.start_program(station)
        self.past_title(self.program)
        e2e.wait_status(self.program, " 3550 KHz", "LSB ")

    def enter_frequency(self, text):
        self.program.send("f")
        self.program.wait_text("FREQUENCY (KHz)? ", row=20)
        self.program.send(text + e2e.ENTER)



class LegendOfTheWorkingPicture(CommandCase):
    def test_enter_alone_leaves_the_dialogues_the_legend_names(self):
        # The ready picture's legend promises this; each dialogue goes without a frame.
        self.assertIn("Enter alone leaves F, M and S.", self.program.row(17))
        for key, prompt, row in (("f", "FREQUENCY (KHz)? ", 20), ("m", "SELECTION-?", 24),
                                 ("s", "MEMORY CHANNEL? ", 20)):
            with self.subTest(key=key):
                mark = self.sim.mark()
                self.program.send(key)
                self.program.wait_text(prompt, row=row)
                self.program.send(e2e.ENTER)
                self.program.wait_for(lambda: prompt not in self.program.text(),
                                      what="the dialogue gone")
                e2e.wait_command_loop(self.program)
                e2e.wait_status(self.program, " 3550 KHz", "LSB ")
                self.assertEqual(self.sim.find(" rx ", since=mark), [])


class FrontPanelCommands(CommandCase):
    def test_frequency_entry_tunes_the_rig_and_the_poll_shows_it(self):
        # Several in a row: the poll that follows each frame must read the answer, not the
        # frame's own echo.
        cases = [
            ("14250", "FE FE 04 02 05 00 00 25 14 FD", " 14250 KHz"),
            ("7045.01", "FE FE 04 02 05 10 50 04 07 FD", " 7045.01 KHz"),
            ("21300", "FE FE 04 02 05 00 00 30 21 FD", " 21300 KHz"),
        ]
        for typed, frame, shown in cases:
            with self.subTest(typed=typed):
                mark = self.sim.mark()
                self.enter_frequency(typed)
                e2e.wait_status(self.program, shown, "LSB ")
                self.assertEqual(self.program.row(25)[:11 + len(shown)], " VFO FREQ->" + shown)
                tuned = self.sim.wait_log(" rx " + frame + " ", since=mark)
                # The poll came after the frame, not before.
                after = self.sim.lines_since(self.sim.log().index(tuned, mark))
                self.assertTrue(any(" rx FE FE 04 02 03 FD " in line for line in after))

    def test_mode_menu_key_sets_the_mode(self):
        mark = self.sim.mark()
        self.program.send("M")
        self.program.wait_text("SELECTION-?", row=24)
        self.program.send("u")
        e2e.wait_status(self.program, " 3550 KHz", "USB ")
        self.sim.wait_log(" rx FE FE 04 02 06 01 FD ", since=mark)
        self.sim.wait_log(" tx FE FE 02 04 04 01 FD ", since=mark)


    def test_vfo_b_is_selected_on_the_rig(self):
        mark = self.sim.mark()
        self.program.send("v")
        self.program.wait_text(" VFO-(A)  OR  VFO-(B)", row=20)
        self.program.send("b")
        # The rig's VFO B holds its own frequency and mode, and the poll shows them.
        e2e.wait_status(self.program, " 7040 KHz", "LSB ")
        self.assertEqual(self.program.row(25)[25:44], " SOURCE-> VFO 'B ' ")
        self.sim.wait_log(" rx FE FE 04 02 07 01 FD ", since=mark)
        self.assertIn(", VFO B, ", self.sim.panel_answer("status"))


class StatusSwitches(CommandCase):
    def test_disabled_status_shows_typed_texts_until_enabled_again(self):
        program = self.program
        program.send("#")
        program.wait_text(BANNER, row=19)
        self.assertEqual(program.row(19)[27:53], BANNER)
        cell = program.cell(19, 28)
        self.assertEqual((cell.fg, cell.bg), ("black", "white"))
        # The texts were emptied: row 25 is blank.
        self.assertEqual(program.row(25).strip(), "")

        mark = self.sim.mark()
        self.enter_frequency("7040")
        e2e.wait_status(program, " 7040 KHz")
        self.assertNotIn("MODE->", program.row(25))
        self.sim.wait_log(" rx FE FE 04 02 05 00 00 04 07 FD ", since=mark)
        e2e.wait_clock_ticks(program)
        self.assertEqual(self.sim.find(" rx FE FE 04 02 03 FD ", since=mark), [])
        self.assertEqual(program.row(19)[27:53], BANNER)

        # The rig moves on its own; & asks it again and shows what it reports.
        self.sim.panel_answer("dial 7041.5")
        mark = self.sim.mark()
        program.send("&")
        e2e.wait_status(program, " 7041.5 KHz", "LSB ")
        self.sim.wait_log(" rx FE FE 04 02 03 FD ", since=mark)
        program.wait_for(lambda: BANNER not in program.row(19), what="the banner gone")


if __name__ == "__main__":
    unittest.main()
