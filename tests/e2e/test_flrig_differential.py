# rigdx's flrig port against flrig 1.4.7 itself: each drives an identical simulated IC-7300, and
# one table of XML-RPC calls goes to both; every answer and its type are compared (where rigdx
# knows less of the rig than flrig's tables, the type alone).
import os
import shutil
import socket
import unittest
import xmlrpc.client

import rigdx_e2e as e2e

FLRIG = shutil.which("flrig")
XVFB_RUN = e2e.XVFB_RUN
FLRIG_PORT = 12345  # flrig 1.4.7 serves its XML-RPC there

SAME, TYPE = "same", "type"
# (method, arguments, how the two answers compare; a value: both settle on it)
CALLS = [
    ("main.get_version", (), SAME),
    ("rig.get_xcvr", (), SAME),
    ("rig.get_vfo", (), SAME),
    ("rig.get_vfoA", (), SAME),
    ("rig.get_vfoB", (), SAME),
    ("rig.get_mode", (), SAME),
    ("rig.get_modeA", (), SAME),
    ("rig.get_modeB", (), SAME),
    # flrig's tables name CW-R and RTTY-R after the data modes, rigdx after the six's.
    ("rig.get_modes", (), TYPE),
    ("rig.get_bw", (), SAME),
    ("rig.get_bwA", (), SAME),
    ("rig.get_bws", (), SAME),
    ("rig.get_ptt", (), SAME),
    ("rig.get_split", (), SAME),
    ("rig.get_AB", (), SAME),
    ("rig.get_smeter", (), SAME),
    ("rig.get_pwrmeter", (), SAME),
    ("rig.get_swrmeter", (), SAME),
    ("rig.get_pwrmeter_scale", (), SAME),
    ("rig.get_DBM", (), SAME),
    ("rig.get_sideband", (), SAME),
    ("rig.set_vfoA", (7074000.0,), SAME),
    ("rig.get_vfoA", (), "7074000"),
    ("rig.set_mode", ("LSB",), SAME),
    ("rig.get_mode", (), "LSB"),
    ("rig.get_sideband", (), SAME),
    # set_bandwidth in hertz, to the nearest width; set_bw an index into get_bws.
    ("rig.set_bandwidth", (1850,), SAME),
    ("rig.get_bw", (), ["1900", ""]),
    ("rig.set_bw", (5,), SAME),
    ("rig.get_bw", (), ["300", ""]),
    ("rig.set_bandwidth", (99999,), SAME),
    ("rig.get_bw", (), ["3600", ""]),
    ("rig.set_mode", ("CW-R",), SAME),
    ("rig.get_mode", (), "CW-R"),
    ("rig.set_mode", ("RTTY-R",), SAME),
    ("rig.get_mode", (), "RTTY-R"),
    ("rig.set_mode", ("LSB",), SAME),
    ("rig.get_mode", (), "LSB"),
    ("rig.set_AB", ("A",), SAME),
    ("rig.set_split", (0,), SAME),
    ("rig.set_ptt", (0,), SAME),
    ("rig.no_such_method", (), SAME),
]

PREFS_HEAD = "; FLTK preferences file format 1.0\n; vendor: w1hkj.com\n; application: %s\n\n[.]\n\n"


def answer(proxy, method, args):
    try:
        value = getattr(proxy, method)(*args)
        return (repr(value), type(value).__name__)
    except xmlrpc.client.Fault as fault:
        return ("fault %d %s" % (fault.faultCode, fault.faultString), "fault")


def port_taken(port):
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", port)) == 0


@unittest.skipUnless(FLRIG and XVFB_RUN, "flrig and xvfb-run (packages flrig, xvfb) needed")
class AgainstFlrig(e2e.StationCase):
    def start_flrig(self, serial_device):
        folder = self.temporary_folder("rigdx-flrig.")
        with open(os.path.join(folder, "flrig.prefs"), "w") as f:
            f.write(PREFS_HEAD % "flrig" + "xcvr_name:IC-7300\n")
        # The rig's own settings: its port, 19200 baud (the sixth speed), address 94h.
        with open(os.path.join(folder, "IC-7300.prefs"), "w") as f:
            f.write(PREFS_HEAD % "IC-7300" + "version:1.4.7\nxcvr_serial_port:%s\n"
                    "comm_baudrate:6\ncivadr:148\n" % serial_device)
        self.start_in_xvfb([FLRIG, "--config-dir", folder + "/"])
        proxy = xmlrpc.client.ServerProxy("http://127.0.0.1:%d/RPC2" % FLRIG_PORT)

        def reading():
            try:
                return proxy.rig.get_vfo() == "14250000"
            except (OSError, xmlrpc.client.Error):
                return False
        e2e.wait_until(reading, 40, "flrig reading its rig")
        return proxy

    def test_one_table_of_calls_answered_as_flrig_answers_them(self):
        if port_taken(FLRIG_PORT):
            self.skipTest("another program listens on flrig's port %d" % FLRIG_PORT)
        theirs = self.make_station()
        their_sim = self.start_simulator(theirs, options=["--rig", "IC-7300"])
        flrig = self.start_flrig(os.path.realpath(their_sim.link))

        port = e2e.free_port()
        self.start_at_command_loop("rig = IC-7300\nflrig = %d\n" % port, ["--rig", "IC-7300"])
        rigdx = xmlrpc.client.ServerProxy("http://127.0.0.1:%d/RPC2" % port)

        for method, args, compare in CALLS:
            if compare not in (SAME, TYPE):
                for proxy, who in ((flrig, "flrig"), (rigdx, "rigdx")):
                    e2e.wait_until(lambda: answer(proxy, method, args)[0] == repr(compare), 10,
                                   "%s's %s settling on %s" % (who, method, compare))
                continue
            got = answer(flrig, method, args), answer(rigdx, method, args)
            if compare == TYPE:
                self.assertEqual(got[0][1], got[1][1], (method, got))
            else:
                self.assertEqual(got[0], got[1], method)


if __name__ == "__main__":
    unittest.main()
