# Status polls back to back against the simulator program: the mode question follows the
# frequency question by the handler's 0.2 s wait (the simulator's pseudo-terminal hands the bus
# echo back at once), and no poll goes out that no key asked for. RIGDX_E2E_POLLS sets how
# many polls (200 for the full check; fewer by default, to keep the test short). The full check
# holds each gap to 20 ms; the short run that guards every build allows 60 ms, because a shared
# machine can hold a process back that long, and the fault it guards against adds 100 ms.
import os
import time
import unittest

import rigdx_e2e as e2e

FULL_CHECK = "RIGDX_E2E_POLLS" in os.environ
POLLS = int(os.environ.get("RIGDX_E2E_POLLS", "24"))
HANDLER_WAIT = 0.2
SLACK = 0.020 if FULL_CHECK else 0.060
FREQUENCY_QUESTION = " rx FE FE 04 02 03 FD "
MODE_QUESTION = " rx FE FE 04 02 04 FD "
MODE_ANSWER = " tx FE FE 02 04 04 "
OPERATOR_PAUSE = 0.3


def log_seconds(line):
    """Seconds of the day of a simulator log line ("12:34:56.789 ...")."""
    clock = line.split(" ", 1)[0]
    hours, minutes, seconds = clock.split(":")
    return int(hours) * 3600 + int(minutes) * 60 + float(seconds)


def question_gaps(lines):
    """The time from each frequency question to the mode question after it, and the count of
    frequency questions."""
    gaps = []
    asked = None
    count = 0
    for line in lines:
        if FREQUENCY_QUESTION in line:
            asked = log_seconds(line)
            count += 1
        elif MODE_QUESTION in line and asked is not None:
            gap = log_seconds(line) - asked
            gaps.append(gap + 86400 if gap < 0 else gap)  # a run across midnight
            asked = None
    return gaps, count


class PollTiming(e2e.StationCase):
    def test_the_mode_question_follows_the_frequency_question_by_the_handler_wait(self):
        station, sim, program = self.start_at_command_loop()
        mark = sim.mark()
        for _ in range(POLLS):
            before = sim.mark()
            program.send("r")
            sim.wait_log(MODE_ANSWER, since=before)
            # As an operator presses R: once the poll is over and the program waits for keys.
            time.sleep(OPERATOR_PAUSE)
        # Idle long enough for a poll nobody asked for to show.
        e2e.wait_clock_ticks(program)
        time.sleep(0.5)
        gaps, questions = question_gaps(sim.lines_since(mark))
        if gaps and os.environ.get("RIGDX_E2E_FIGURES"):
            ordered = sorted(gaps)
            print("\n03h->04h over %d polls: median %.1f ms, worst %.1f ms" %
                  (len(gaps), ordered[len(ordered) // 2] * 1000, ordered[-1] * 1000))
        self.assertEqual(questions, POLLS, "polls that no key asked for")
        self.assertEqual(len(gaps), POLLS)
        off = [round(gap, 3) for gap in gaps if abs(gap - HANDLER_WAIT) > SLACK]
        self.assertEqual(off, [], "mode questions not %.0f +- %.0f ms after the frequency "
                         "question" % (HANDLER_WAIT * 1000, SLACK * 1000))
        e2e.wait_status(program, " 14250 KHz", "USB ")


if __name__ == "__main__":
    unittest.main()
