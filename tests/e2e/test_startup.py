# The real program from start to exit in a pseudo-terminal: title, working picture with the
# clock, the exit question, control keys, missing station files, a small window, and
# ending by signal.
import locale
import os
import signal
import unittest

import rigdx_e2e as e2e


class StartupAndExit(unittest.TestCase):
    def setUp(self):
        self.station = e2e.Station()
        self.port = e2e.SerialPort(self.station)
        self.program = None

    def tearDown(self):
        if self.program:
            self.program.close()
        self.port.close()
        self.station.cleanup()

    def start(self, **options):
        self.program = e2e.Program(self.station, **options)
        return self.program

    def to_command_loop(self):
        program = self.start()
        program.wait_text("TITLE PICTURE", row=1)
        program.send("x")
        program.wait_text("WORKING PICTURE", row=1)
        program.wait_match(r"\d\d-\d\d-\d{4}  \d\d:\d\d:\d\d", row=19, column=60)
        return program

    def test_title_shows_cp437_glyphs_and_colours(self):
        program = self.start()
        program.wait_text("TITLE PICTURE", row=1)
        # One update can reach the terminal in several reads: wait for the row, not just row 1.
        program.wait_for(lambda: program.row(2)[:7] == "\u2554\u2550\u2557 \u263a \u00e9",
                         what="the glyphs on row 2")
        cell = program.cell(1, 1)
        self.assertEqual((cell.fg, cell.bg), ("white", "black"))

    def test_glyphs_show_where_no_locale_is_set(self):
        # A login without LANG (a container, a bare ssh session) still has a UTF-8 terminal.
        program = self.start(env={"TERM": "xterm-256color"})
        program.wait_text("TITLE PICTURE", row=1)
        # One update can reach the terminal in several reads: wait for the row, not just row 1.
        program.wait_for(lambda: program.row(2)[:7] == "\u2554\u2550\u2557 \u263a \u00e9",
                         what="the glyphs on row 2")

    def test_any_key_leads_to_the_working_picture_and_exit_with_y_ends_cleanly(self):
        program = self.to_command_loop()
        program.send("e")
        program.wait_text("ARE YOU SURE (Y/N) ?")
        program.send("y")
        status, err = program.wait_exit()
        self.assertEqual(status, 0)
        self.assertEqual(err, "")
        self.assertEqual(program.text().strip(), "")
        self.assertIn(e2e.EXIT_CA, bytes(program.output))
        self.assertTrue(program.terminal_restored())

    def test_exit_answered_n_returns_to_the_command_loop(self):
        program = self.to_command_loop()
        program.send("e")
        program.wait_text("ARE YOU SURE (Y/N) ?")
        program.send("n")
        program.wait_for(lambda: "ARE YOU SURE" not in program.text(), what="question gone")
        program.wait_match(r"\d\d-\d\d-\d{4}", row=19, column=60)
        self.assertIsNone(program.process.poll())

    def test_control_keys_are_keys_not_signals(self):
        # Ctrl-C leaves the title like any key; Ctrl-C, Ctrl-Z and Ctrl-\ stop nothing.
        program = self.start()
        program.wait_text("TITLE PICTURE", row=1)
        program.send("\x03")
        program.wait_text("WORKING PICTURE", row=1)
        program.send("\x03\x1a\x1c")
        program.send("e")
        program.wait_text("ARE YOU SURE (Y/N) ?")
        self.assertIsNone(program.process.poll())
        program.send("y")
        status, err = program.wait_exit()
        self.assertEqual((status, err), (0, ""))

    def test_missing_station_files_end_with_the_failure_and_what_to_do(self):
        # Run from the build tree, rigdx names the sources' ready station folder, and itself by
        # the path it was started with: a build tree's rigdx is on no PATH.
        advice = ("rigdx: start in a copy of the ready station folder: cp -r %s ~/station && "
                  "cd ~/station && %s\n" % (os.path.realpath(e2e.STATION),
                                             e2e._program_path(e2e.BINARY)))
        for missing in (["RIGDX.PIF"], ["RIGDX.DIR", "RIGDX.PIF"]):
            with self.subTest(missing=missing):
                station = e2e.Station()
                self.addCleanup(station.cleanup)
                for name in missing:
                    station.remove(name)
                program = e2e.Program(station)
                self.addCleanup(program.close)
                status, err = program.wait_exit()
                self.assertNotEqual(status, 0)
                self.assertEqual(err, "rigdx: %s: file not found (error 53)\n" % missing[0] +
                                 advice)
                self.assertTrue(program.terminal_restored())

    def test_other_start_up_failures_give_no_advice(self):
        self.station.write("RIGDX.PIF", " 1 , 2 \r\n")
        program = self.start()
        status, err = program.wait_exit()
        self.assertNotEqual(status, 0)
        self.assertEqual(err.count("\n"), 1, err)
        self.assertTrue(err.startswith("rigdx: RIGDX.PIF: "), err)

    def test_small_window_shows_a_notice_until_enlarged(self):
        program = self.start(rows=24, columns=80)
        program.wait_text("enlarge", row=1)
        self.assertNotIn("TITLE PICTURE", program.text())
        program.resize(25, 80)
        program.wait_text("TITLE PICTURE", row=1)
        self.assertNotIn("enlarge", program.text())

    def test_the_notice_fits_one_line_of_an_80_column_window(self):
        program = self.start(rows=24, columns=80)
        program.wait_text("enlarge", row=1)
        program.wait_text("or press Ctrl-C to quit", row=1)
        self.assertEqual(program.row(2).strip(), "")

    def test_ending_signals_restore_the_terminal(self):
        # SIGSEGV from outside takes the same path as a real crash.
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGSEGV):
            with self.subTest(signal=number):
                program = self.start()
                program.wait_text("TITLE PICTURE", row=1)
                self.assertFalse(program.terminal_restored())
                program.signal(number)
                status, _ = program.wait_exit()
                self.assertEqual(status, -number)
                self.assertIn(e2e.EXIT_CA, bytes(program.output))
                self.assertTrue(program.terminal_restored())
                program.close()
                self.program = None


def have_locale(name):
    saved = locale.setlocale(locale.LC_NUMERIC)
    try:
        locale.setlocale(locale.LC_NUMERIC, name)
        return True
    except locale.Error:
        return False
    finally:
        locale.setlocale(locale.LC_NUMERIC, saved)


class OperatorsLocale(e2e.StationCase):
    @unittest.skipUnless(have_locale("de_DE.UTF-8"), "no de_DE.UTF-8 locale here")
    def test_a_decimal_comma_locale_leaves_numbers_and_files_alone(self):
        station = self.make_station()
        self.start_simulator(station)
        program = self.start_program(station, env={"TERM": "xterm-256color",
                                                   "LANG": "de_DE.UTF-8"})
        self.past_title(program)
        e2e.wait_status(program, " 14250 KHz", "USB ")
        program.send("t")
        prompt = "SELECTION, (E)DIT, (L)OAD A MEMORY, (B)LOCK LOAD MEMORIES, (S)CAN OR (Q)UIT? "
        program.wait_text(prompt, row=25)
        program.send("e" + e2e.ENTER)
        for question, answer in (("DIRECTORY #", "39"), ("NAME OF ENTRY", "40M DX WINDOW"),
                                 ("FREQUENCY (KHz)", "7150.5")):
            program.wait_text(question + "? ", row=25)
            program.send(answer + e2e.ENTER)
        program.wait_text("MODE  (L)SB (U)SB (A)M  (C)W (R)TTY (F)M", row=25)
        program.send("c")
        program.wait_text(prompt, row=25)
        program.send("q" + e2e.ENTER)
        e2e.wait_command_loop(program)
        self.assertTrue(station.read("RIGDX.DIR").endswith(b"\r\n40M DX WINDOW,7150.5,CW\r\n"))


class TooSmallWindow(e2e.StationCase):
    def test_keys_typed_while_the_notice_shows_are_dropped(self):
        station, sim, program = self.start_at_command_loop()
        program.resize(24, 80)
        program.wait_text("enlarge", row=1)
        mark = sim.mark()
        # Typed blind: must not tune the rig. Read while the notice shows, so dropped then,
        # not held for the enlarged window.
        program.send_and_wait_read("f7100" + e2e.ENTER)
        program.resize(25, 80)
        e2e.wait_command_loop(program)
        e2e.wait_clock_ticks(program)
        self.assertNotIn("FREQUENCY (KHz)?", program.text())
        self.assertEqual(sim.find(" rx FE FE 04 02 05 ", since=mark), [])
        # The same keys with the screen in sight tune it.
        program.send("f")
        program.wait_text("FREQUENCY (KHz)? ", row=20)
        program.send("7100" + e2e.ENTER)
        sim.wait_log(" rx FE FE 04 02 05 00 00 10 07 FD ", since=mark)


if __name__ == "__main__":
    unittest.main()
