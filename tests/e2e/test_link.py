# The status poll over a real line: rigdx against the simulator program linked as COM1, the
# start-up poll and key R after front-panel changes, and what a rig that does not answer
# (with and without the bus echo) leaves on the status line.
import unittest

import rigdx_e2e as e2e

REQUESTING = "** REQUESTING STATUS **"


class StatusPoll(e2e.StationCase):
    def test_start_up_poll_shows_the_rig_frequency_and_mode(self):
        station, sim, program = self.start_at_command_loop()
        self.assertEqual(program.row(25)[:21], " VFO FREQ-> 14250 KHz")
        # Both questions went out, frequency first, and the rig answered each.
        sim.wait_log(" tx FE FE 02 04 04 01 FD ")
        questions = [line.split(" rx ")[1] for line in sim.log() if " rx " in line]
        self.assertEqual(questions[:2], ["FE FE 04 02 03 FD  read frequency",
                                         "FE FE 04 02 04 FD  read mode"])

    def test_key_r_reads_changes_made_on_the_rig(self):
        station, sim, program = self.start_at_command_loop()
        self.assertIn("now 7045.010 kHz USB", sim.panel_answer("dial 7045.01"))
        self.assertIn("now 7045.010 kHz CW", sim.panel_answer("mode CW"))
        mark = sim.mark()
        program.send("r")
        e2e.wait_status(program, " 7045.01 KHz", "CW  ")
        sim.wait_log(" tx FE FE 02 04 03 10 50 04 07 FD ", since=mark)
        sim.wait_log(" tx FE FE 02 04 04 03 FD ", since=mark)

    def test_a_silent_rig_without_echo_leaves_the_status_fields_alone(self):
        station = self.make_station()
        sim = self.start_simulator(station, options=["--silent", "--no-echo"])
        program = self.start_program(station)
        program.wait_text("PRESS ANY KEY", timeout=10)
        screens = program.screens_mark()
        program.send(" ")
        sim.wait_log(" rx FE FE 04 02 04 FD ")
        e2e.wait_command_loop(program)
        e2e.wait_clock_ticks(program)
        # The message flashed; what stays is a blank status line, as no answer ever came.
        self.assertTrue(program.was_shown(REQUESTING, 25, since=screens))
        self.assertEqual(program.row(25).strip(), "")
        self.assertEqual(sim.find(" tx "), [])

    def test_a_rig_that_never_answered_is_said_so_at_the_prompt_within_5_s(self):
        station = self.make_station()
        self.start_simulator(station, options=["--silent", "--no-echo"])
        program = self.start_program(station)
        program.wait_text("PRESS ANY KEY", timeout=10)
        program.send(" ")
        program.wait_text("No answer from the rig on COM1", row=21, timeout=5)
        program.wait_text("rigdx-doctor --probe --scan", row=22)
        self.assertEqual(program.row(25).strip(), "")

    def test_earlier_texts_stay_when_the_rig_falls_silent(self):
        station, sim, program = self.start_at_command_loop()
        sim.panel_answer("silent on")
        sim.panel_answer("echo off")
        sim.panel_answer("dial 7045.01")
        mark = sim.mark()
        screens = program.screens_mark()
        program.send("R")
        sim.wait_log(" rx FE FE 04 02 04 FD ", since=mark)
        program.wait_for(lambda: program.was_shown(REQUESTING, 25, since=screens),
                         what="the requesting message")
        e2e.wait_clock_ticks(program)
        # The message went again; the texts of the last answer stay, though the dial moved.
        self.assertNotIn(REQUESTING, program.row(25))
        e2e.wait_status(program, " 14250 KHz", "USB ")
        self.assertEqual(sim.find(" tx ", since=mark), [])

    def test_only_the_bus_echo_reads_as_no_frequency_and_rtty(self):
        # The echoed question 04h carries 04h as its fifth byte: the RTTY code.
        station = self.make_station()
        self.start_simulator(station, options=["--silent"])
        program = self.start_program(station)
        self.past_title(program)
        e2e.wait_status(program, " NONE", "RTTY")
        self.assertEqual(program.row(25)[:16], " VFO FREQ-> NONE")


if __name__ == "__main__":
    unittest.main()
