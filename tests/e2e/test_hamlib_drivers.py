# Hamlib's own ICOM drivers against the simulator, every rig of the table: Debian's rigctld
# (libhamlib-utils) opens rigdx-sim's COM1 as the rig the simulator says it is, at Hamlib's
# own default speed for the model (no -s), with its cache off, and one client runs a fixed
# script through it in the extended protocol: the frequency with odd hertz, every mode the rig
# has (and its data modes), the VFOs, split, transmit, the S-meter, a memory channel, and a
# frequency in a gap of the rig's bands. Every answer is held against a table built from the
# rig's facts; where Hamlib's driver itself falls short the table says so, with the reason.
# The rigs run side by side, each with its own simulator and rigctld.
import concurrent.futures
import shutil
import socket
import subprocess
import time
import unittest

from rigdx_e2e import Simulator, Station

RIGCTLD = shutil.which("rigctld")

# Hamlib's names of the rigs' mode codes.
MODE_NAMES = {0x00: "LSB", 0x01: "USB", 0x02: "AM", 0x03: "CW", 0x04: "RTTY", 0x05: "FM",
              0x06: "WFM", 0x07: "CWR", 0x08: "RTTYR", 0x11: "AMS", 0x12: "PSK", 0x13: "PSKR",
              0x14: "SAL", 0x15: "SAH", 0x16: "P25", 0x17: "D-STAR", 0x18: "DPMR",
              0x19: "NXDN-VN", 0x20: "NXDN-N", 0x21: "DCR", 0x22: "DD"}

SIX = (0x00, 0x01, 0x02, 0x03, 0x04, 0x05)
NO_RTTY = (0x00, 0x01, 0x02, 0x03, 0x05)
REVERSE = SIX + (0x07, 0x08)
PSK = REVERSE + (0x12, 0x13)
AB = ("VFOA", "VFOB")
MAIN_SUB = ("Main", "Sub")
HF = (7074001, 14074123)


class Rig:
    """One row: Hamlib's model, the mode codes the rig takes, its data modes as Hamlib names
    them (PKTFM reads back as FM-D, Hamlib 4.5.4's name for it), the VFO names of its driver, two frequencies (the first with odd hertz), one the rig
    cannot receive, what it keeps of the odd hertz, and which of the newer commands it has."""

    def __init__(self, name, model, modes, data=(), vfos=AB, frequencies=HF, refused=40000000,
                 step=1, split=True, transmit=False, smeter=False, speed=None, split_tx=None):
        # The name Hamlib gives the transmit VFO of split: the sub receiver on a rig with main
        # and sub alone, and on the IC-7610 and IC-7851; VFO B on the others.
        self.split_tx = split_tx or ("Sub" if vfos == MAIN_SUB else "VFOB")
        self.name, self.model, self.modes, self.data = name, model, modes, data
        # The rig's one rate where it is set on the rig alone; None where it follows the
        # controller, and the driver opens the line at its own default.
        self.speed = speed
        self.vfos, self.frequencies, self.refused, self.step = vfos, frequencies, refused, step
        self.split, self.transmit, self.smeter = split, transmit, smeter


PKT = ("PKTLSB", "PKTUSB", "PKTFM")
READ_NAMES = {"PKTFM": "FM-D"}
RIGS = [
    Rig("IC-735", 3019, SIX, step=10, split=False, speed=1200),
    Rig("IC-706", 3009, SIX + (0x06,), refused=250000000),
    Rig("IC-706MkII", 3010, SIX + (0x06,), refused=250000000),
    Rig("IC-706MkIIG", 3011, SIX + (0x06,), refused=300000000, smeter=True),
    Rig("IC-718", 3013, (0x00, 0x01, 0x02, 0x03, 0x04, 0x07, 0x08), smeter=True),
    Rig("IC-725", 3014, NO_RTTY, speed=1200),
    Rig("IC-726", 3015, NO_RTTY, speed=1200),
    Rig("IC-728", 3016, NO_RTTY, speed=1200),
    Rig("IC-729", 3017, NO_RTTY, speed=1200),
    Rig("IC-736", 3020, NO_RTTY, speed=1200),
    Rig("IC-737", 3021, NO_RTTY, speed=1200),
    Rig("IC-738", 3022, NO_RTTY, speed=1200),
    Rig("IC-746", 3023, REVERSE, refused=100000000, transmit=True, smeter=True),
    Rig("IC-746Pro", 3046, REVERSE, refused=100000000, transmit=True, smeter=True),
    Rig("IC-756", 3026, REVERSE, vfos=MAIN_SUB, refused=70000000),
    Rig("IC-756Pro", 3027, REVERSE, vfos=MAIN_SUB, refused=70000000, transmit=True,
        smeter=True),
    Rig("IC-756ProII", 3047, REVERSE, vfos=MAIN_SUB, refused=70000000, transmit=True,
        smeter=True),
    Rig("IC-756ProIII", 3057, REVERSE, vfos=MAIN_SUB, refused=70000000, transmit=True,
        smeter=True),
    Rig("IC-761", 3028, SIX, split=False, speed=1200),
    Rig("IC-765", 3029, SIX, speed=1200),
    Rig("IC-775", 3030, SIX, split=False, speed=1200),
    Rig("IC-781", 3031, SIX, speed=1200),
    Rig("IC-7000", 3060, REVERSE + (0x06,), refused=300000000, transmit=True, smeter=True),
    Rig("IC-7100", 3070, REVERSE + (0x17,), data=PKT, refused=300000000, transmit=True,
        smeter=True),
    Rig("IC-7200", 3061, (0x00, 0x01, 0x02, 0x03, 0x04, 0x07, 0x08), data=PKT[:2],
        refused=70000000, transmit=True, smeter=True),
    Rig("IC-7300", 3073, REVERSE, data=PKT, refused=100000000, transmit=True, smeter=True),
    Rig("IC-7410", 3067, REVERSE, data=PKT, refused=70000000, transmit=True, smeter=True),
    Rig("IC-7600", 3063, PSK, data=PKT, vfos=MAIN_SUB, refused=70000000, transmit=True,
        smeter=True),
    Rig("IC-7610", 3078, PSK, data=PKT, vfos=AB + MAIN_SUB, split_tx="Sub", refused=70000000, transmit=True,
        smeter=True),
    Rig("IC-7700", 3062, PSK, data=PKT, refused=70000000, transmit=True, smeter=True),
    Rig("IC-7800", 3056, PSK, data=PKT, vfos=MAIN_SUB, refused=70000000, transmit=True,
        smeter=True),
    Rig("IC-7851", 3075, PSK, data=PKT, vfos=AB + MAIN_SUB, split_tx="Sub", refused=70000000, transmit=True,
        smeter=True),
    Rig("IC-705", 3085, REVERSE + (0x06, 0x17), data=PKT, refused=300000000, transmit=True,
        smeter=True),
    Rig("IC-9700", 3081, REVERSE + (0x17, 0x22), data=PKT, vfos=AB + MAIN_SUB,
        frequencies=(145500001, 432174567), refused=1000000000, transmit=True, smeter=True),
    Rig("IC-R75", 3039, REVERSE + (0x11,), vfos=(), refused=70000000, split=False, smeter=True),
    Rig("IC-R8600", 3079, REVERSE + (0x06, 0x11, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x20, 0x21),
        vfos=(), refused=3100000000, split=False, smeter=True),
]

# Where Hamlib 4.5.4's driver answers otherwise than the rig's facts would have it: (rig, the
# step's label) -> (the answer's lines after the echo line, the reason).
NO_GET_MEM = "its ICOM drivers have no get_mem: CI-V has no read of the channel number"
NO_GET_SPLIT = "this driver has no get_split_vfo"
PSK_AS_PKT = "its IC-7800 driver takes the rig's PSK (12h) and PSK-R (13h) for PKTUSB/PKTLSB"
PKT_AS_PSK = ("it sends PKTUSB/PKTLSB as PSK or PSK-R with data on, which the rig refuses; the "
              "mode stays PSK-R, read as PKTLSB")
STUCK = ("from what it reads as PKTLSB (PSK-R) to USB it sends data off alone, never the mode: "
         "the rig stays in PSK-R")
HAMLIB = {(rig.name, "e"): (("RPRT -11",), NO_GET_MEM) for rig in RIGS}
HAMLIB.update({(name, "s"): (("RPRT -11",), NO_GET_SPLIT)
               for name in ("IC-706MkIIG", "IC-718", "IC-746", "IC-7410")})
HAMLIB.update({
    ("IC-7800", "m (M PSK)"): (("Mode: PKTUSB",), PSK_AS_PKT),
    ("IC-7800", "m (M PSKR)"): (("Mode: PKTLSB",), PSK_AS_PKT),
    ("IC-7800", "M PKTLSB 0"): (("RPRT -9",), PKT_AS_PSK),
    ("IC-7800", "m (M PKTLSB)"): (("Mode: PKTLSB",), PKT_AS_PSK),
    ("IC-7800", "M PKTUSB 0"): (("RPRT -9",), PKT_AS_PSK),
    ("IC-7800", "m (M PKTUSB)"): (("Mode: PKTLSB",), PKT_AS_PSK),
    ("IC-7800", "M PKTFM 0"): (("RPRT -9",), PKT_AS_PSK),
    ("IC-7800", "m (M PKTFM)"): (("Mode: PKTLSB",), PKT_AS_PSK),
    ("IC-7800", "m at last"): (("Mode: PKTLSB",), STUCK),
    ("IC-9700", "m (M DD)"): (("Mode: D-STAR",),
                              "4.5.4 has no code for DD: it sends the mode in use again"),
    ("IC-R8600", "M SAL 0"): (("RPRT -1",), "its IC-R8600 driver lists SAL but has no code"),
    ("IC-R8600", "m (M SAL)"): (("Mode: AMS",), "its IC-R8600 driver lists SAL but has no code"),
    ("IC-R8600", "M SAH 0"): (("RPRT -1",), "its IC-R8600 driver lists SAH but has no code"),
    ("IC-R8600", "m (M SAH)"): (("Mode: AMS",), "its IC-R8600 driver lists SAH but has no code"),
})


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Rigctld:
    """rigctld driving the rig on `link` at the driver's own default speed, and one client."""

    def __init__(self, model, link, speed=None):
        self.port = free_port()
        speed_options = ["-s", str(speed)] if speed else []
        self.process = subprocess.Popen(
            [RIGCTLD, "-m", str(model), "-r", link, "-T", "127.0.0.1", "-t", str(self.port),
             "--set-conf=cache_timeout=0"] + speed_options,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.socket = None
        deadline = time.monotonic() + 10
        while self.socket is None:
            try:
                self.socket = socket.create_connection(("127.0.0.1", self.port), timeout=1)
            except OSError:
                if time.monotonic() > deadline or self.process.poll() is not None:
                    self.close()
                    raise AssertionError("rigctld did not listen:\n" + self.errors())
                time.sleep(0.05)
        # A driver that keeps retrying a refused command answers after its retries; still short.
        self.socket.settimeout(30)
        self.reader = self.socket.makefile("r", encoding="ascii", newline="\n")

    def ask(self, request):
        """The answer's lines to one request in the extended protocol, after its echo line,
        up to and with the RPRT line."""
        self.socket.sendall(("+" + request + "\n").encode("ascii"))
        lines = []
        while True:
            line = self.reader.readline()
            if not line:
                lines.append("(connection closed)")
                break
            lines.append(line.rstrip("\n"))
            if line.startswith("RPRT"):
                break
        return tuple(lines[1:])

    def errors(self):
        if self.process.poll() is None:
            return ""
        return self.process.stderr.read().decode("utf-8", "replace")

    def close(self):
        if self.socket is not None:
            self.reader.close()
            self.socket.close()
        self.process.terminate()
        try:
            self.process.communicate(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.communicate()


OK = ("RPRT 0",)


def script(rig):
    """The fixed script for a rig: (label, request, the answer its facts call for). The label
    is the request, or for a read the request with what it follows; the answer is the lines
    after the echo line, None where any value with RPRT 0 will do, "refused" for any error."""
    first, second = rig.frequencies
    kept, kept_second = first - first % rig.step, second - second % rig.step

    def frequency(hertz):
        return ("Frequency: %d" % hertz, "RPRT 0")

    steps = [("f", "f", None), ("F %d" % first,) * 2 + (OK,),
             ("f (F %d)" % first, "f", frequency(kept))]
    names = [MODE_NAMES[code] for code in rig.modes] + list(rig.data)
    for name in names:
        steps += [("M %s 0" % name, "M %s 0" % name, OK),
                  ("m (M %s)" % name, "m", ("Mode: " + READ_NAMES.get(name, name),))]
    # Back to USB after every mode: none of them leaves the rig unable to change.
    steps += [("M USB 0 at last", "M USB 0", OK), ("m at last", "m", ("Mode: USB",))]
    for a, b in zip(rig.vfos[0::2], rig.vfos[1::2]):
        steps += [("V " + b, "V " + b, OK), ("F %d on %s" % (second, b), "F %d" % second, OK),
                  ("V " + a, "V " + a, OK), ("f on " + a, "f", frequency(kept)),
                  ("V %s again" % b, "V " + b, OK), ("f on " + b, "f", frequency(kept_second)),
                  ("V %s again" % a, "V " + a, OK)]
    if rig.split:
        steps += [("S 1 VFOB", "S 1 VFOB", OK),
                  ("s", "s", ("Split: 1", "TX VFO: " + rig.split_tx, "RPRT 0")),
                  ("S 0 VFOA", "S 0 VFOA", OK)]
    if rig.transmit:
        steps += [("T 1", "T 1", OK), ("t (T 1)", "t", ("PTT: 1", "RPRT 0")),
                  ("T 0", "T 0", OK), ("t (T 0)", "t", ("PTT: 0", "RPRT 0"))]
    steps += [("l STRENGTH", "l STRENGTH", None if rig.smeter else "refused")]
    # A frequency the rig cannot receive (in a gap of its bands, or past them) changes nothing.
    steps += [("F %d" % rig.refused, "F %d" % rig.refused, "refused"),
              ("f (F %d)" % rig.refused, "f", frequency(kept))]
    steps += [("E 5", "E 5", OK), ("e", "e", ("Channel: 5", "RPRT 0"))]
    return steps


def matches(expected, answer):
    if expected is None:
        return answer[-1:] == ("RPRT 0",)
    if expected == "refused":
        return len(answer) == 1 and answer[0].startswith("RPRT -")
    # A mode's answer: its name, then whatever passband, then RPRT 0.
    if len(expected) == 1 and expected[0].startswith("Mode: "):
        return answer[:1] == expected and answer[-1:] == ("RPRT 0",)
    return answer == expected


def run_rig(rig):
    """Runs the script on one rig; the mismatches as lines of text, and the simulator's state
    after it."""
    station = Station()
    sim = daemon = None
    try:
        sim = Simulator(station, options=("--rig", rig.name))
        daemon = Rigctld(rig.model, sim.link, rig.speed)
        wrong = []
        for label, request, expected in script(rig):
            answer = daemon.ask(request)
            if (rig.name, label) in HAMLIB:
                expected = HAMLIB[(rig.name, label)][0]
            if not matches(expected, answer):
                wrong.append("%s %r: %r, expected %r" % (rig.name, label, answer, expected))
        state = sim.panel_answer("status")
        return wrong, state
    finally:
        if daemon is not None:
            daemon.close()
        if sim is not None:
            sim.close()
        station.cleanup()


@unittest.skipIf(RIGCTLD is None, "rigctld (libhamlib-utils) is not installed")
class HamlibDrivesEverySimulatedRig(unittest.TestCase):

    def test_every_rig_answers_its_own_driver_through_the_script(self):
        with concurrent.futures.ThreadPoolExecutor(max_workers=12) as pool:
            results = dict(zip((rig.name for rig in RIGS), pool.map(run_rig, RIGS)))
        for rig in RIGS:
            with self.subTest(rig=rig.name):
                wrong, state = results[rig.name]
                self.assertEqual(wrong, [])
                self.assertIn(", memory 5", state)


@unittest.skipIf(RIGCTLD is None, "rigctld (libhamlib-utils) is not installed")
class HamlibThroughCollisions(unittest.TestCase):
    """The IC-735 at 1200 baud with transceive on: each read meets a broadcast the rig begins
    as the question arrives; the rig sends its jammer, the driver asks again, and the reading
    is the dial's."""

    def test_twenty_reads_while_the_dial_turns_are_twenty_right(self):
        station = Station()
        self.addCleanup(station.cleanup)
        sim = Simulator(station, options=("--transceive",))
        self.addCleanup(sim.close)
        daemon = Rigctld(3019, sim.link, 1200)
        self.addCleanup(daemon.close)
        mark = sim.mark()
        readings = []
        for i in range(20):
            hertz = 7001230 + i * 10010
            sim.panel_answer("dial %d" % hertz)
            sim.panel("collide")
            sim.wait_log(" panel collide: ", since=mark)
            mark = sim.mark()
            readings.append((hertz, daemon.ask("f")))
            sim.wait_log(" collision with ", since=mark)
        self.assertEqual([answer for _, answer in readings],
                         [("Frequency: %d" % hertz, "RPRT 0") for hertz, _ in readings])
        self.assertEqual(len(sim.find(" tx FC FC FC ")), 20)


if __name__ == "__main__":
    unittest.main()
