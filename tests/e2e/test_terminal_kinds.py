# The terminals and locales rigdx meets: one that cannot move the cursor is refused before
# anything is drawn or sent; a locale that is not UTF-8 gets its lines through the terminal's
# own line-drawing set and no byte beyond ASCII; NO_COLOR shows the monochrome pictures without
# touching RIGDX.PIF; the too-small notice names the key that ends the program.
import unittest

import rigdx_e2e as e2e

COLOUR_SETTINGS = b" 1 , 2 , 1 , 1 , 2 \r\n"


class TerminalKinds(e2e.StationCase):
    def setUp(self):
        self.station = e2e.Station(settings=COLOUR_SETTINGS)
        self.addCleanup(self.station.cleanup)
        self.port = e2e.SerialPort(self.station)
        self.addCleanup(self.port.close)

    def start(self, env, **options):
        return self.start_program(self.station, env=env, **options)

    def leave(self, program):
        """From the title picture past the working picture to E, Y and status 0."""
        program.send(" ")
        program.wait_text("WORKING PICTURE", row=1)
        program.send("e")
        program.wait_text("ARE YOU SURE (Y/N) ?")
        program.send("y")
        self.assertEqual(program.wait_exit()[0], 0)

    def test_a_terminal_that_cannot_move_the_cursor_is_refused_with_one_line(self):
        for term in ("dumb", "no-such-terminal"):
            with self.subTest(term=term):
                program = self.start({"TERM": term, "LANG": "C.UTF-8"})
                status, err = program.wait_exit()
                self.assertEqual(status, 1)
                self.assertEqual(err.count("\n"), 1, err)
                self.assertRegex(err, r"^rigdx: terminal: TERM=%s " % term)
                self.assertNotIn("TITLE", program.text())
                self.assertTrue(program.terminal_restored())
                self.assertEqual(bytes(self.port.received), b"")

    def test_term_unset_is_said_so_in_one_line(self):
        for env in ({"LANG": "C.UTF-8"}, {"TERM": "", "LANG": "C.UTF-8"}):
            with self.subTest(env=env):
                program = self.start(env)
                status, err = program.wait_exit()
                self.assertEqual(status, 1)
                self.assertEqual(err, "rigdx: terminal: TERM is not set; set it to the "
                                      "terminal's type, such as xterm-256color (error 68)\n")
                self.assertTrue(program.terminal_restored())

    def test_a_locale_that_is_not_utf8_draws_lines_with_the_terminals_own_set(self):
        for lang in ("C", "POSIX"):
            with self.subTest(lang=lang):
                program = self.start({"TERM": "xterm-256color", "LANG": lang}, utf8=False)
                program.wait_text("TITLE PICTURE", row=1)
                # Double lines become the set's single ones, other glyphs ASCII stand-ins.
                program.wait_for(lambda: program.row(2)[:7] == "\u250c\u2500\u2510 o e",
                                 what="row 2 through the line-drawing set")
                self.assertEqual([b for b in bytes(program.output) if b >= 0x80], [])
                self.leave(program)

    def test_no_color_shows_the_monochrome_pictures_and_leaves_the_settings_file(self):
        self.station.write("SC1CRDX.SCR", e2e.screen_image({1: "COLOUR TITLE"}, attribute=0x1E))
        self.station.write("SC1MRDX.SCR", e2e.screen_image({1: "MONOCHROME TITLE"}))
        for value, shown in (("1", "MONOCHROME TITLE"), ("", "COLOUR TITLE")):
            with self.subTest(NO_COLOR=value):
                program = self.start({"TERM": "xterm-256color", "LANG": "C.UTF-8",
                                      "NO_COLOR": value})
                program.wait_text(shown, row=1)
                self.leave(program)
                self.assertEqual(self.station.read("RIGDX.PIF"), COLOUR_SETTINGS)

    def test_ctrl_c_at_the_too_small_notice_ends_the_program_as_e_then_y_does(self):
        # Small from the start (at the title), or made small at the command loop.
        for columns, shrunk in ((80, False), (30, False), (79, True)):
            with self.subTest(columns=columns, shrunk=shrunk):
                program = self.start({"TERM": "xterm-256color", "LANG": "C.UTF-8"},
                                     rows=25 if shrunk else 24, columns=80 if shrunk else columns)
                if shrunk:
                    program.wait_text("TITLE PICTURE", row=1)
                    program.send(" ")
                    e2e.wait_command_loop(program)
                    program.resize(25, columns)
                # Word-wrapped in a narrow window, the key still shows whole.
                program.wait_for(lambda: "Ctrl-C" in program.text(), what="the notice's key")
                program.send("\x03")
                status, err = program.wait_exit()
                self.assertEqual((status, err), (0, ""))
                self.assertTrue(program.terminal_restored())


if __name__ == "__main__":
    unittest.main()
