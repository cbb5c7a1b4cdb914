# Channel numbers with a fraction reach the simulated rig as the packed-BCD byte of the whole
# channel they round to: S 9.5, then U and D from there.
import unittest

import rigdx_e2e as e2e


class ChannelBytes(e2e.StationCase):
    def test_a_fraction_is_sent_as_the_whole_channel_it_rounds_to(self):
        station, sim, program = self.start_at_command_loop()

        mark = sim.mark()
        program.send("s")
        program.wait_text("MEMORY CHANNEL? ")
        program.send("9.5" + e2e.ENTER)
        sim.wait_log(" rx FE FE 04 02 08 10 FD ", since=mark)
        sim.wait_log(" rx FE FE 04 02 03 FD ", since=mark)
        e2e.wait_command_loop(program)
        # U and D step from the fraction the status line keeps, 9.5.
        for key, frame in (("u", "FE FE 04 02 08 11 FD"), ("d", "FE FE 04 02 08 10 FD")):
            with self.subTest(key=key):
                mark = sim.mark()
                program.send(key)
                sim.wait_log(" rx " + frame + " ", since=mark)
                sim.wait_log(" rx FE FE 04 02 03 FD ", since=mark)
        # No channel byte with a digit above 9 went out at any time.
        channel_frames = [line.split(" rx ")[1].split("  ")[0] for line in sim.log()
                          if " rx FE FE 04 02 08 " in line]
        for frame in channel_frames:
            data = frame.split()[5:-1]
            self.assertTrue(all(int(b, 16) >> 4 <= 9 and int(b, 16) & 15 <= 9 for b in data),
                            frame)


if __name__ == "__main__":
    unittest.main()
