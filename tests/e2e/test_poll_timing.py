# Status polls back to back against the simulator program: each poll asks the frequency, then
# the mode, and no poll goes out that no key asked for. RIGDX_E2E_POLLS sets how many polls
# (24 by default, to keep the test short). How long the mode question waits after the
# frequency question (the handler's 0.2 s) is a figure of the benchmark (bench/whole_program.py),
# not of this test.
import os
import unittest

import rigdx_e2e as e2e

POLLS = int(os.environ.get("RIGDX_E2E_POLLS", "24"))
FREQUENCY_QUESTION = " rx FE FE 04 02 03 FD "
MODE_QUESTION = " rx FE FE 04 02 04 FD "
MODE_ANSWER = " tx FE FE 02 04 04 "


def questions(lines):
    """The poll's questions in the order the simulator heard them: "03" and "04"."""
    return ["03" if FREQUENCY_QUESTION in line else "04" for line in lines
            if FREQUENCY_QUESTION in line or MODE_QUESTION in line]


class PollTiming(e2e.StationCase):
    def poll(self, sim, program):
        """R, as an operator presses it: then the poll's answer, and the program back at its
        command loop (the poll clears the clock with its window; the loop draws it again)."""
        before, shown = sim.mark(), program.screens_mark()
        program.send("r")
        sim.wait_log(MODE_ANSWER, since=before)

        def back():
            with program.lock:
                cleared = any(not e2e.CLOCK.match(screen[18][59:79])
                              for screen in program.shown[shown:])
            return cleared and e2e.CLOCK.match(e2e.clock_text(program))
        program.wait_for(back, 10, "the command loop after the poll")

    def test_each_poll_asks_the_frequency_then_the_mode_and_none_goes_unasked(self):
        station, sim, program = self.start_at_command_loop()
        mark = sim.mark()
        for _ in range(POLLS):
            self.poll(sim, program)
        # Idle: a poll nobody asked for would go out now. The last R's poll comes after it on
        # the line, so once that is answered the log holds everything sent before.
        e2e.wait_clock_ticks(program, ticks=3)
        self.poll(sim, program)
        self.assertEqual(questions(sim.lines_since(mark)), ["03", "04"] * (POLLS + 1),
                         "polls out of order, or polls that no key asked for")
        e2e.wait_status(program, " 14250 KHz", "USB ")


if __name__ == "__main__":
    unittest.main()
