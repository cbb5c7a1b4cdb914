# rigdx's shared port beside Hamlib's rigctld 4.5.4, each on its own simulated IC-7300 started
# alike: one table of requests goes to both and every answer is compared byte for byte, except
# the differences listed below, each with its reason.
import os
import shutil
import socket
import subprocess
import time
import unittest

import rigdx_e2e as e2e
import test_share as share

RIGCTLD = shutil.which("rigctld")
IC7300_MODEL = "3073"

# The differences that remain, each with its reason.
LOCK_MODE = ("rigctld 4.5.4 adds RPRT 0 after the value in the plain form, where every other "
             "get has its value alone; rigdx answers the value alone")
RIG_INFO = ("rigdx names itself as the application (App=rigdx, its own version, the CRC-32 of "
            "its text) where rigctld names Hamlib")
CACHE = ("after a set the rig never took rigctld answers from its cache; rigdx's state keeps "
         "the rig's last word and the get says it cannot tell (-5)")
COVERAGE = ("rigctld sends 7 Hz to the rig and passes on its FA (-9); rigdx knows the "
            "coverage and answers the invalid parameter without a frame")
GET_VFO = ("the IC-7300 driver cannot read the VFO (-11); rigdx knows which one it selected")
VFO_LIST = ("rigctld ends its list with a stray byte (00h or 01h) of uninitialised memory; "
            "rigdx ends it with the newline")
VFO_OPT = ("rigctld's IC-7300 driver has no VFO option (-11), yet its parser takes the VFO "
           "argument after it; rigdx takes the option and says so")

# (request, lines of its plain answer, why rigctld answers otherwise or None[, rigctld's lines
# where they differ]); the extended forms end at their RPRT line.
REQUESTS = [
    ("\\chk_vfo", 1, None),
    ("v", 1, GET_VFO),
    ("f", 1, None), ("+f", 0, None), (";f", 0, None), ("|f", 0, None),
    ("m", 2, None), ("+m", 0, None), (";m", 0, None),
    ("s", 2, None), ("+s", 0, None),
    ("t", 1, None), ("+t", 0, None),
    ("i", 1, None), ("+i", 0, None),
    ("F 14074000", 1, None), ("f", 1, None), ("+F 14074100", 0, None), ("f", 1, None),
    ("M USB 2400", 1, None), ("m", 2, None),
    ("M CW 500", 1, None), ("m", 2, None), ("+M CW 500", 0, None),
    ("M PKTUSB 2400", 1, None), ("m", 2, None), ("|m", 0, None),
    ("M USB 2400", 1, None),
    ("S 1 VFOB", 1, None), ("s", 2, None), ("I 14076000", 1, None), ("i", 1, None),
    ("+X USB 2400", 0, None), ("S 0 VFOA", 1, None), ("s", 2, None),
    ("l STRENGTH", 1, None), ("+l STRENGTH", 0, None), (";l STRENGTH", 0, None),
    ("|l STRENGTH", 0, None),
    ("l RFPOWER", 1, None), ("+l RFPOWER", 0, None), ("L RFPOWER 0.5", 1, None),
    ("l RFPOWER", 1, None),
    ("l AF", 1, None), ("l KEYSPD", 1, None), ("L KEYSPD 20", 1, None), ("l KEYSPD", 1, None),
    ("l SWR", 1, None), ("l ALC", 1, None), ("l COMP_METER", 1, None),
    ("l RFPOWER_METER", 1, None), ("l RFPOWER_METER_WATTS", 1, None),
    ("T 1", 1, None), ("t", 1, None), ("l SWR", 1, None), ("l ALC", 1, None),
    ("l RFPOWER_METER", 1, None), ("l RFPOWER_METER_WATTS", 1, None),
    ("+l RFPOWER_METER_WATTS", 0, None), ("T 0", 1, None),
    ("j", 1, None), ("J -120", 1, None), ("j", 1, None), ("+j", 0, None), (";j", 0, None),
    ("u RIT", 1, None), ("U RIT 1", 1, None), ("u RIT", 1, None), ("+u RIT", 0, None),
    ("U RIT 0", 1, None), ("Z 0", 1, None), ("z", 1, None), ("u XIT", 1, None),
    ("J 0", 1, None),
    ("\\stop_morse", 1, None), ("+\\stop_morse", 0, None),
    ("\\get_powerstat", 1, None), ("+\\get_powerstat", 0, None),
    ("\\get_vfo_info VFOA", 5, None), ("+\\get_vfo_info VFOA", 0, None),
    ("\\get_vfo_list", 1, VFO_LIST),
    ("\\set_lock_mode 1", 1, None), ("\\get_lock_mode", 1, LOCK_MODE, 2),
    ("+\\get_lock_mode", 0, None), ("\\set_lock_mode 0", 1, None),
    ("\\get_rig_info", 8, RIG_INFO),
    ("+V VFOA", 0, None), ("F 7", 1, COVERAGE), ("T 5", 1, None), ("V VFOC", 1, None),
    ("S 2 VFOA", 1, None), ("M USB x", 1, None),
    # The rig's own panel: split switched there, a signal on the S-meter, the rig switched off.
    # What either read from the rig counts as fresh for a while ("~": that long passes first).
    ("!split on", 0, None), ("~1.2", 0, None), ("s", 2, None), ("+s", 0, None),
    ("!split off", 0, None), ("~1.2", 0, None), ("s", 2, None),
    ("!smeter 75", 0, None), ("~0.3", 0, None), ("l STRENGTH", 1, None),
    ("+l STRENGTH", 0, None), ("!smeter 0", 0, None),
    # Silent for over 2 s: a set waits for the rig's word and says it did not come.
    ("!silent on", 0, None), ("~2.2", 0, None), ("F 7100000", 1, None), ("f", 1, CACHE),
    ("m", 1, None),
    ("!silent off", 0, None), ("~1.2", 0, None), ("f", 1, None),
    # gpredict's way: the VFO named on every request; last, as rigctld's parser then wants it.
    ("\\set_vfo_opt 1", 1, VFO_OPT), ("F VFOA 14075000", 1, None), ("f VFOA", 1, None),
    ("+f VFOA", 0, None),
]


def connect(port, deadline):
    while True:
        try:
            return share.Client(port)
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


def answer(client, request, plain_lines):
    """The whole answer to one request, as its text."""
    if request[0] in "+;|":
        lines = []
        while not lines or "RPRT " not in lines[-1]:
            lines += client.lines(1)
        return "\n".join(lines) + "\n"
    return "\n".join(client.lines(plain_lines)) + "\n"


@unittest.skipUnless(RIGCTLD, "rigctld (libhamlib-utils) is not installed")
class Differential(e2e.StationCase):
    def start_rigdx(self):
        station = self.make_station()
        port = share.free_port()
        station.write("RIGDX.INI", "rig = IC-7300\nshare = 127.0.0.1:%d\n" % port)
        self.rigdx_sim = self.start_simulator(station, options=("--rig", "IC-7300"))
        program = self.start_program(station)
        self.past_title(program)
        e2e.wait_status(program, " 14250 KHz", "USB ")
        return share.Client(port)

    def start_rigctld(self):
        station = self.make_station()
        self.rigctld_sim = self.start_simulator(station, options=("--rig", "IC-7300"))
        port = share.free_port()
        daemon = subprocess.Popen([RIGCTLD, "-m", IC7300_MODEL, "-r",
                                   os.path.join(station.path, "COM1"), "-s", "19200",
                                   "-T", "127.0.0.1", "-t", str(port)],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(daemon.wait)
        self.addCleanup(daemon.terminate)
        return connect(port, time.monotonic() + 10)

    def test_every_answer_is_rigctlds_but_the_listed_differences(self):
        rigdx = self.start_rigdx()
        rigctld = self.start_rigctld()
        self.addCleanup(rigdx.close)
        self.addCleanup(rigctld.close)
        mismatches = []
        table = []
        for entry in REQUESTS:
            request, plain_lines, reason = entry[:3]
            theirs = entry[3] if len(entry) > 3 else plain_lines
            if request.startswith("~"):
                time.sleep(float(request[1:]))
                continue
            if request.startswith("!"):
                for sim in (self.rigdx_sim, self.rigctld_sim):
                    sim.panel_answer(request[1:])
                continue
            rigdx.sock.sendall(request.encode() + b"\n")
            rigctld.sock.sendall(request.encode() + b"\n")
            try:
                ours = answer(rigdx, request, plain_lines)
                their = answer(rigctld, request, theirs)
            except OSError as e:
                self.fail("no whole answer to %r (%r); so far %r" % (request, e, table[-3:]))
            table.append((request, ours, their, reason))
            # A listed difference that no longer differs is listed no more.
            if (ours != their) != (reason is not None):
                mismatches.append((request, ours, their, reason))
        if os.environ.get("RIGDX_DIFFERENTIAL_TABLE"):
            with open(os.environ["RIGDX_DIFFERENTIAL_TABLE"], "w") as out:
                for request, ours, their, reason in table:
                    out.write("%r\t%r\t%r\t%s\n" % (request, ours, their, reason or ""))
        self.assertEqual(mismatches, [])
