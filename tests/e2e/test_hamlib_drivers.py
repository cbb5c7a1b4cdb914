# Hamlib's own ICOM drivers against the simulator: Debian's rigctld (libhamlib-utils) opens
# rigdx-sim's COM1 as the rig the simulator says it is, with Hamlib's cache off, and a client on
# its TCP port sets and reads back the frequency, the mode, the VFO and the memory channel, and
# on the newer rigs the data mode and transmit. The simulator's front panel shows the rig's
# state after them, its log the transmit on and off.
import shutil
import socket
import subprocess
import time
import unittest

from rigdx_e2e import Simulator, Station

RIGCTLD = shutil.which("rigctld")


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Rigctld:
    """rigctld driving the rig on `link`, and one client connection to it."""

    def __init__(self, model, link, speed):
        self.port = free_port()
        self.process = subprocess.Popen(
            [RIGCTLD, "-m", str(model), "-r", link, "-s", str(speed), "-T", "127.0.0.1",
             "-t", str(self.port), "--set-conf=cache_timeout=0"],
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
        self.socket.settimeout(20)
        self.reader = self.socket.makefile("r", encoding="ascii", newline="\n")

    def ask(self, line, answer_lines=1):
        """The answer's lines to one request, without their line ends."""
        self.socket.sendall((line + "\n").encode("ascii"))
        return [self.reader.readline().rstrip("\n") for _ in range(answer_lines)]

    def errors(self):
        """What rigctld wrote on its way out, once it has ended."""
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


# Each rig: its Hamlib model number (rigctl -l), its speed, a frequency to tune each VFO to
# within its coverage, the VFO names its driver takes, and whether it has a data mode and the
# transmit command.
RIGS = [
    ("IC-735", 3019, 1200, (7074000, 3573000), ("VFOA", "VFOB"), False),
    ("IC-706MkIIG", 3011, 19200, (7074000, 14074000), ("VFOA", "VFOB"), False),
    ("IC-R75", 3039, 19200, (7074000, 9650000), (), False),
    ("IC-7300", 3073, 19200, (7074000, 14074123), ("VFOA", "VFOB"), True),
    ("IC-7610", 3078, 19200, (7074000, 14074123), ("VFOA", "VFOB", "Main", "Sub"), True),
    ("IC-9700", 3081, 19200, (145500000, 432174567), ("VFOA", "VFOB", "Main", "Sub"), True),
]


@unittest.skipIf(RIGCTLD is None, "rigctld (libhamlib-utils) is not installed")
class HamlibDrivesTheSimulatedRig(unittest.TestCase):

    def start(self, rig, model, speed):
        station = Station()
        self.addCleanup(station.cleanup)
        sim = Simulator(station, options=("--rig", rig))
        self.addCleanup(sim.close)
        daemon = Rigctld(model, sim.link, speed)
        self.addCleanup(daemon.close)
        return sim, daemon

    def status(self, sim):
        return sim.panel_answer("status")

    def check_frequency_and_mode(self, sim, daemon, frequency):
        self.assertEqual(daemon.ask("F %d" % frequency), ["RPRT 0"])
        self.assertEqual(daemon.ask("f"), [str(frequency)])
        for mode in ("LSB", "CW", "USB"):
            self.assertEqual(daemon.ask("M %s 0" % mode), ["RPRT 0"], mode)
            self.assertEqual(daemon.ask("m", 2)[0], mode)
        khz = "%d.%03d kHz USB" % (frequency // 1000, frequency % 1000)
        self.assertIn(khz, self.status(sim))

    def check_vfos(self, sim, daemon, names, frequencies):
        first, second = names[0], names[1]
        self.assertEqual(daemon.ask("V %s" % second), ["RPRT 0"], second)
        self.assertEqual(daemon.ask("F %d" % frequencies[1]), ["RPRT 0"])
        self.assertEqual(daemon.ask("V %s" % first), ["RPRT 0"], first)
        self.assertEqual(daemon.ask("f"), [str(frequencies[0])])
        self.assertEqual(daemon.ask("V %s" % second), ["RPRT 0"])
        self.assertEqual(daemon.ask("f"), [str(frequencies[1])])
        self.assertEqual(daemon.ask("V %s" % first), ["RPRT 0"])
        state = self.status(sim)
        self.assertIn(", VFO A,", state)
        khz = frequencies[1] // 1000
        self.assertIn("VFO B %d.%03d kHz" % (khz, frequencies[1] % 1000), state)

    def check_data_mode_and_transmit(self, sim, daemon):
        self.assertEqual(daemon.ask("M PKTUSB 0"), ["RPRT 0"])
        self.assertEqual(daemon.ask("m", 2)[0], "PKTUSB")
        self.assertIn(" USB-D,", self.status(sim))
        self.assertEqual(daemon.ask("M USB 0"), ["RPRT 0"])
        self.assertEqual(daemon.ask("T 1"), ["RPRT 0"])
        self.assertEqual(daemon.ask("t"), ["1"])
        sim.wait_log(" transmit on")
        self.assertEqual(daemon.ask("T 0"), ["RPRT 0"])
        self.assertEqual(daemon.ask("t"), ["0"])
        sim.wait_log(" transmit off, keyed ")

    def test_each_rig_answers_its_own_driver(self):
        for rig, model, speed, frequencies, vfos, newer in RIGS:
            with self.subTest(rig=rig):
                sim, daemon = self.start(rig, model, speed)
                self.check_frequency_and_mode(sim, daemon, frequencies[0])
                for pair in (vfos[i:i + 2] for i in range(0, len(vfos), 2)):
                    self.check_vfos(sim, daemon, pair, frequencies)
                if newer:
                    self.check_data_mode_and_transmit(sim, daemon)
                self.assertEqual(daemon.ask("E 5"), ["RPRT 0"])
                self.assertIn(", memory 5", self.status(sim))
                self.doCleanups()


if __name__ == "__main__":
    unittest.main()
