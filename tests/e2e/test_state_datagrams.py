# The station's state on the LAN: RadioInfo and the JSON packet read by UDP listeners, on a
# change of frequency and mode, and again within ten seconds without one.
import json
import socket
import time
import unittest

import rigdx_e2e as e2e


def listener():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    return s


def next_datagram(sock, deadline):
    sock.settimeout(max(0.05, deadline - time.monotonic()))
    data, _ = sock.recvfrom(65536)
    return data.decode("utf-8")


class StateDatagrams(e2e.StationCase):
    def test_datagrams_on_change_and_every_ten_seconds(self):
        radio, state = listener(), listener()
        self.addCleanup(radio.close)
        self.addCleanup(state.close)
        station = self.make_station()
        station.write("RIGDX.INI", "radioinfo = 127.0.0.1:%d\nstate_json = %d\n" %
                      (radio.getsockname()[1], state.getsockname()[1]))
        sim = self.start_simulator(station, options=["--transceive"])
        program = self.start_program(station)
        self.past_title(program)
        e2e.wait_status(program, " 14250 KHz", "USB ")

        def wait_for(sock, predicate, seconds):
            deadline = time.monotonic() + seconds
            while True:
                text = next_datagram(sock, deadline)
                if predicate(text):
                    return text, time.monotonic()

        wait_for(radio, lambda t: "<Freq>1425000</Freq>" in t, 10)
        wait_for(state, lambda t: json.loads(t)["vfos"][0]["freq"] == 14250000, 10)
        # The dial turned on the rig: both datagrams follow at once.
        sim.panel_answer("dial 7030")
        e2e.wait_status(program, " 7030 KHz")
        text, _ = wait_for(radio, lambda t: "<Freq>703000</Freq>" in t, 3)
        self.assertIn("<TXFreq>703000</TXFreq>", text)
        self.assertIn("<Mode>USB</Mode>", text)
        self.assertIn("<IsTransmitting>False</IsTransmitting>", text)
        packet, _ = wait_for(state, lambda t: json.loads(t)["vfos"][0]["freq"] == 7030000, 3)
        packet = json.loads(packet)
        self.assertEqual(packet["rig"]["name"], "IC-735")
        self.assertEqual(packet["vfos"][0]["mode"], "USB")
        self.assertEqual(packet["vfos"][0]["ptt"], False)
        # A mode set at the keyboard.
        program.send("m")
        program.wait_text("SELECTION-?", timeout=10)
        program.send("c")
        e2e.wait_status(program, " 7030 KHz", "CW  ")
        _, changed = wait_for(radio, lambda t: "<Mode>CW</Mode>" in t, 3)
        # Nothing changes now: the same state again within ten seconds and a half.
        text, again = wait_for(radio, lambda t: True, 10.5)
        self.assertIn("<Mode>CW</Mode>", text)
        self.assertGreater(again - changed, 5)


if __name__ == "__main__":
    unittest.main()
