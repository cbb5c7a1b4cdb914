# The station directory of the ready station folder in the real program: the browser's pages,
# an entry edited and saved to RIGDX.DIR (checked byte for byte, and read again by a fresh
# start), and an entry number at the prompt tuning the simulated rig.
import unittest

import rigdx_e2e as e2e

PROMPT = "SELECTION, (E)DIT, (L)OAD A MEMORY, (B)LOCK LOAD MEMORIES, (S)CAN OR (Q)UIT? "
TITLE = " *** STATION DIRECTORY *** "


class Directory(e2e.StationCase):
    def setUp(self):
        self.station = self.make_station()
        self.sim = self.start_simulator(self.station)

    def open_browser(self):
        program = self.start_program(self.station)
        self.past_title(program)
        e2e.wait_status(program, " 14250 KHz", "USB ")
        program.send("t")
        program.wait_text(PROMPT, row=25)
        return program

    def ask(self, program, question, answer):
        program.wait_text(question + "? ", row=25)
        program.send(answer + e2e.ENTER)

    def quit_browser(self, program):
        program.send("q" + e2e.ENTER)
        e2e.wait_command_loop(program)

    def test_pages_show_the_entries_beside_their_numbers(self):
        program = self.open_browser()
        self.assertEqual(program.row(1)[24:51], TITLE)
        self.assertEqual(program.row(2).strip(), "")
        # Entry k on the left, entry k + 20 from column 40; 38 entries in the ready folder.
        rows = {
            3: (" 1 WWV FORT COLLINS 2.5 MHZ", " 21 NCDXF BEACONS 15M"),
            4: (" 2 WWV FORT COLLINS 5 MHZ", " 22 NCDXF BEACONS 10M"),
            15: (" 13 RADIO HAVANA CUBA", " 33 QRP CW CALLING 20M"),
            20: (" 18 SATERN NET", " 38 10M FM CALLING"),
            21: (" 19 7290 TRAFFIC NET", " 39 "),
            22: (" 20 NCDXF BEACONS 20M", " 40 "),
        }
        for row, (left, right) in rows.items():
            with self.subTest(row=row):
                text = program.row(row)
                self.assertEqual(text[:39].rstrip(), left)
                self.assertEqual(text[39:].rstrip(), right.rstrip())
        title, body = program.cell(1, 30), program.cell(3, 3)
        self.assertEqual((title.fg, title.bg), ("red", "cyan"))
        self.assertEqual((body.fg, body.bg), ("white", "blue"))

        # Enter shows the next page: numbers 41 to 80, no names.
        program.send(e2e.ENTER)
        program.wait_for(lambda: program.row(3).startswith(" 41 "), what="the page from 41")
        self.assertEqual(program.row(3).rstrip(), " 41" + " " * 36 + " 61")
        self.assertEqual(program.row(22).rstrip(), " 60" + " " * 36 + " 80")

    def test_an_edit_is_saved_on_quit_and_read_again_at_the_next_start(self):
        before = self.station.read("RIGDX.DIR")
        self.assertTrue(before.startswith(b" 38 \r\n"))
        program = self.open_browser()
        program.send("e" + e2e.ENTER)
        self.ask(program, "DIRECTORY #", "39")
        self.ask(program, "NAME OF ENTRY", "40M DX WINDOW")
        self.ask(program, "FREQUENCY (KHz)", "7150.5")
        program.wait_text("MODE  (L)SB (U)SB (A)M  (C)W (R)TTY (F)M", row=25)
        program.send("c")
        program.wait_text(" 39 40M DX WINDOW", row=21)
        program.wait_text(PROMPT, row=25)
        self.assertEqual(self.station.read("RIGDX.DIR"), before)  # nothing written yet

        self.quit_browser(program)
        after = self.station.read("RIGDX.DIR")
        self.assertEqual(after[:6], b" 39 \r\n")
        self.assertEqual(after[6:], before[6:] + b"40M DX WINDOW,7150.5,CW\r\n")

        program.send("e")
        program.wait_text("ARE YOU SURE (Y/N) ?")
        program.send("y")
        status, err = program.wait_exit()
        self.assertEqual((status, err), (0, ""))

        again = self.open_browser()
        self.assertEqual(again.row(21)[39:].rstrip(), " 39 40M DX WINDOW")
        self.assertEqual(again.row(20)[39:].rstrip(), " 38 10M FM CALLING")

    def test_an_entry_number_tunes_the_rig_without_a_poll_until_quit(self):
        program = self.open_browser()
        mark = self.sim.mark()
        program.send("16" + e2e.ENTER)  # MARITIME MOBILE NET, 14300, USB
        tuned = self.sim.wait_log(" rx FE FE 04 02 05 00 00 30 14 FD ", since=mark)
        mode = self.sim.wait_log(" rx FE FE 04 02 06 01 FD ", since=mark)
        self.sim.wait_log(" tx FE FE 02 04 FB FD ", since=self.sim.log().index(mode))
        self.assertLess(self.sim.log().index(tuned), self.sim.log().index(mode))
        program.wait_text(PROMPT, row=25)
        self.assertEqual(self.sim.find(" rx FE FE 04 02 03 FD ", since=mark), [])
        self.assertIn("VFO A 14300.000 kHz USB", self.sim.panel_answer("status"))

        # The rig moves on; leaving the browser asks it again.
        self.sim.panel_answer("dial 14313")
        self.quit_browser(program)
        e2e.wait_status(program, " 14313 KHz", "USB ")


if __name__ == "__main__":
    unittest.main()
