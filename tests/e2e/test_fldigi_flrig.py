# fldigi in flrig mode, as Debian installs it: headless under Xvfb, its transceiver control
# through rigdx's flrig port, steered through fldigi's own XML-RPC interface. It tunes the rig,
# changes its mode, and its dial follows the rig's.
import os
import unittest

import rigdx_e2e as e2e

FLDIGI = e2e.FLDIGI
XVFB_RUN = e2e.XVFB_RUN
SANITIZED = os.environ.get("RIGDX_SANITIZED") == "1"

# flrig on, at rigdx's port; Hamlib and RigCAT off; everything else as fldigi starts without a
# configuration.
CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<FLDIGI_DEF>
<CHKUSEHAMLIBIS>0</CHKUSEHAMLIBIS>
<CHKUSERIGCATIS>0</CHKUSERIGCATIS>
<CHKUSEXMLRPCIS>0</CHKUSEXMLRPCIS>
<CLIENT_TO_FLRIG>1</CLIENT_TO_FLRIG>
<FLRIG_IP_ADDRESS>127.0.0.1</FLRIG_IP_ADDRESS>
<FLRIG_IP_PORT>%d</FLRIG_IP_PORT>
</FLDIGI_DEF>
"""


@unittest.skipUnless(FLDIGI and XVFB_RUN, "fldigi and xvfb-run (packages fldigi, xvfb) needed")
@unittest.skipIf(SANITIZED, "fldigi's time-outs meet the program as it runs, unsanitized")
class FldigiFlrigMode(e2e.StationCase):
    def start_fldigi(self, port):
        return super().start_fldigi(CONFIG % port)

    def test_fldigi_tunes_changes_mode_and_follows_the_dial(self):
        sim, program = self.start_listening("flrig", sim_options=["--transceive"])
        fldigi = self.start_fldigi(self.port)
        e2e.wait_until(lambda: fldigi.main.get_frequency() == 14250000.0, 30,
                       "fldigi reading the rig")

        mark = sim.mark()
        fldigi.main.set_frequency(7074000.0)
        e2e.wait_status(program, " 7074 KHz", timeout=20)
        self.assertTrue(sim.find("set frequency 7074.000 kHz", since=mark))
        e2e.wait_until(lambda: fldigi.main.get_frequency() == 7074000.0, 20, "fldigi's dial")

        mark = sim.mark()
        fldigi.rig.set_mode("CW")
        e2e.wait_status(program, " 7074 KHz", "CW  ", timeout=20)
        self.assertTrue(sim.find("set mode CW", since=mark))

        sim.panel_answer("dial 7030")
        e2e.wait_until(lambda: fldigi.main.get_frequency() == 7030000.0, 20,
                       "fldigi following the dial")


if __name__ == "__main__":
    unittest.main()
