# What a client reads while the operator has a dialogue on screen: every request is answered
# (a get from what rigdx knows, a set with a time-out), and the set never reaches the rig later.
import time

import rigdx_e2e as e2e
import test_share as share


class BehindADialogue(e2e.StationCase):
    def test_a_get_and_a_set_behind_the_frequency_prompt(self):
        station = self.make_station()
        port = share.free_port()
        station.write("RIGDX.INI", "share = 127.0.0.1:%d\n" % port)
        sim = self.start_simulator(station)
        program = self.start_program(station)
        self.past_title(program)
        e2e.wait_status(program, " 14250 KHz", "USB ")
        client = share.Client(port)
        self.addCleanup(client.close)
        self.assertEqual(client.ask("f"), ["14250000"])
        # What the poll brought goes stale, so the get below needs the rig.
        time.sleep(1.2)
        program.send("f")
        program.wait_text("FREQUENCY (KHz)", timeout=10)
        mark = sim.mark()
        self.assertEqual(client.ask("f"), ["14250000"])
        self.assertEqual(client.ask("F 7074000"), ["RPRT -5"])
        self.assertIn("FREQUENCY (KHz)", program.text())
        program.send(e2e.ENTER)
        e2e.wait_command_loop(program)
        # Answered in order: had the set been kept, it would have gone out before this answer.
        self.assertEqual(client.ask("f"), ["14250000"])
        self.assertEqual([line for line in sim.lines_since(mark) if "set frequency" in line], [])
