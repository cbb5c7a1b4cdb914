# The tones of the real program on ALSA's default device, made a file of raw samples by a
# private ~/.asoundrc (ALSA's file plugin over its null device): every tone of a run must be in
# the samples with its pitch and length, and none may fall back to the terminal bell.
import array
import os
import shutil
import tempfile
import unittest

import rigdx_e2e as e2e

RATE = 48000
TICK = 1 / 18.2


def runs(samples):
    """The samples cut where the sign changes: [(sign, length)]."""
    out = []
    for sample in samples:
        sign = sample > 0
        if out and out[-1][0] == sign:
            out[-1][1] += 1
        else:
            out.append([sign, 1])
    return out


def tones(samples):
    """Consecutive stretches of one square-wave pitch: [(Hz by zero crossings, samples)]."""
    pieces = []
    for sign, length in runs(samples):
        # A half period of 2500 Hz is 9.6 samples, of 50 Hz 480: anything up to 40 is the beep.
        high = length <= 40
        if pieces and pieces[-1][0] == high:
            pieces[-1][1].append(length)
        else:
            pieces.append((high, [length]))
    found = []
    for _, lengths in pieces:
        total = sum(lengths)
        # Each run is half a period; the first and last may be cut, so count the whole ones.
        inner = lengths[1:-1] or lengths
        found.append((RATE * len(inner) / (2 * sum(inner)), total))
    return found


class TonesOnTheSoundDevice(e2e.StationCase):
    def test_beep_beep_and_error_tone_all_reach_the_device_with_pitch_and_length(self):
        home = tempfile.mkdtemp(prefix="rigdx-sound-")
        self.addCleanup(shutil.rmtree, home, ignore_errors=True)
        samples_file = os.path.join(home, "tones.raw")
        with open(os.path.join(home, ".asoundrc"), "w") as asoundrc:
            asoundrc.write('pcm.!default {\n  type file\n  slave.pcm "null"\n'
                           '  file "%s"\n  format "raw"\n}\n' % samples_file)
        station = self.make_station()
        sim = self.start_simulator(station)
        program = self.start_program(station, env={"TERM": "xterm-256color", "LANG": "C.UTF-8",
                                                   "HOME": home})
        self.past_title(program)
        e2e.wait_status(program, " 14250 KHz", "USB ")
        start = len(program.output)
        mark = sim.mark()
        beep, error = 2637, 13187  # one tick and five at 48000 samples a second
        expected = 2 * beep + error

        def wait_samples(count, what):
            # Each tone is on the device whole before the next key, as an operator's would be.
            e2e.wait_until(lambda: os.path.exists(samples_file) and
                           os.path.getsize(samples_file) >= 2 * count, what=what)

        program.send("r")  # a beep, then the poll
        sim.wait_log(" rx FE FE 04 02 03 FD ", since=mark)
        wait_samples(beep, "the samples of the first beep")
        program.send("f")  # a second beep
        program.wait_text("FREQUENCY (KHz)? ", row=20)
        wait_samples(2 * beep, "the samples of the second beep")
        program.send("50" + e2e.ENTER)  # below the rig's coverage: the error tone
        wait_samples(expected, "the samples of three tones")
        program.send("0" + e2e.ENTER)
        e2e.wait_command_loop(program)
        with open(samples_file, "rb") as f:
            samples = array.array("h", f.read())
        found = tones(samples)
        self.assertEqual(len(found), 2, found)  # the beeps back to back, then the error tone
        (beep_hz, beep_samples), (error_hz, error_samples) = found
        self.assertEqual(len(samples), expected)
        self.assertAlmostEqual(beep_hz, 2500, delta=25)
        self.assertAlmostEqual(error_hz, 50, delta=1)
        # Where the beep's last half period has the sign of the error tone's first, the two
        # run together: the split is known to within a half period of the beep.
        self.assertAlmostEqual(beep_samples, 2 * beep, delta=10)
        self.assertAlmostEqual(error_samples, error, delta=10)
        self.assertNotIn(b"\a", bytes(program.output)[start:], "a tone went to the terminal bell")


if __name__ == "__main__":
    unittest.main()
