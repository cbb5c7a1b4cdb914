# fldigi as Debian installs it, with its default Hamlib settings (a 200 ms time-out), driving
# rigdx through the shared port as it drives rigctld: headless under Xvfb, steered through its
# XML-RPC interface, with its configuration in a folder of the test's own. Each change it makes
# is one frame on the line, and its dial follows the rig's.
import os
import unittest

import rigdx_e2e as e2e
import test_share as share

FLDIGI = e2e.FLDIGI
XVFB_RUN = e2e.XVFB_RUN
# fldigi gives each answer 200 ms: a program slowed several times over by the sanitizers is
# not what it meets at a station, so this test runs in the ordinary build only.
SANITIZED = os.environ.get("RIGDX_SANITIZED") == "1"

# Hamlib on, through its NET rigctl backend (model 2) at the shared port; everything else as
# fldigi starts without a configuration.
CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<FLDIGI_DEF>
<CHKUSEHAMLIBIS>1</CHKUSEHAMLIBIS>
<CHKUSERIGCATIS>0</CHKUSERIGCATIS>
<CHKUSEXMLRPCIS>0</CHKUSEXMLRPCIS>
<HAMRIGMODEL>2</HAMRIGMODEL>
<HAMRIGNAME>Hamlib NET rigctl</HAMRIGNAME>
<HAMRIGDEVICE>127.0.0.1:%d</HAMRIGDEVICE>
</FLDIGI_DEF>
"""


@unittest.skipUnless(FLDIGI and XVFB_RUN, "fldigi and xvfb-run (packages fldigi, xvfb) needed")
@unittest.skipIf(SANITIZED, "fldigi's 200 ms time-out meets the program as it runs, unsanitized")
class Fldigi(e2e.StationCase):
    def start_fldigi(self, port):
        return super().start_fldigi(CONFIG % port)

    def polls_after(self, sim, mark, count=2):
        """Waits until fldigi has read the rig `count` more times after the mark."""
        e2e.wait_until(lambda: len(sim.find("read mode", since=mark)) >= count, 20,
                       "%d of fldigi's polls" % count)

    def test_fldigi_tunes_changes_mode_and_follows_the_dial_one_frame_a_change(self):
        sim, program = self.start_listening("share")
        fldigi = self.start_fldigi(self.port)
        e2e.wait_until(lambda: fldigi.main.get_frequency() == 14250000.0, 20,
                       "fldigi reading the rig")

        mark = sim.mark()
        fldigi.main.set_frequency(7074000.0)
        e2e.wait_status(program, " 7074 KHz", timeout=20)
        self.polls_after(sim, mark, 3)
        self.assertEqual(len(sim.find("set frequency", since=mark)), 1,
                         "\n".join(sim.lines_since(mark)))
        self.assertEqual(fldigi.main.get_frequency(), 7074000.0)

        mark = sim.mark()
        fldigi.rig.set_mode("CW")
        e2e.wait_status(program, " 7074 KHz", "CW  ", timeout=20)
        self.polls_after(sim, mark, 3)
        self.assertEqual(len(sim.find("set mode", since=mark)), 1,
                         "\n".join(sim.lines_since(mark)))

        mark = sim.panel("dial 7030")
        e2e.wait_until(lambda: fldigi.main.get_frequency() == 7030000.0, 20,
                       "fldigi following the dial")
        self.assertEqual(sim.find("set ", since=mark), [])


if __name__ == "__main__":
    unittest.main()
