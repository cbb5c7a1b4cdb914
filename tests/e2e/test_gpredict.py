# gpredict's radio controller as it talks to rigctld, replayed against the shared port on an
# IC-9700 (five frequency bytes, 19200 baud) during a satellite pass with Engage and Track on.
# Its requests, as its controller writes them: Debian's gpredict 2.3 sends `F %10.0f` and `f`;
# later versions first send `\set_vfo_opt 1` and `\chk_vfo` and, when that answers 1, name the
# VFO ("F currVFO  145800000", "f currVFO"). Each cycle (1000 ms by default) reads the dial
# first and takes a difference of 1 Hz or more for the operator's hand on the dial; otherwise
# it sets the Doppler-shifted frequency and reads it back 5 ms later. With PTT "Read PTT" it asks
# `t` before each half of the cycle (Half-duplex tunes the uplink only while transmitting).
# Full-duplex sets split once ("S 1 Sub", or "S Main 1 Sub") and tunes the uplink with `I` / `i`
# in the same cycle.
import math
import time
import unittest

import rigdx_e2e as e2e
import test_share as share

CYCLE = 1.0  # gpredict's default cycle
CYCLES = 10
DOWNLINK = 145800000.0
UPLINK = 437800000.0


def doppler(base, cycle):
    """A pass compressed into the cycles: from +2.3 ppm through the closest approach."""
    return base * (1 + 2.3e-6 * math.cos(math.pi * cycle / (CYCLES - 1))) + 0.37


def formatted(hertz):
    return "%10.0f" % hertz  # gpredict's format: padded to ten places


def khz(hertz):
    """As the simulator's log writes a frequency."""
    return "%d.%03d" % (hertz // 1000, hertz % 1000)


class Gpredict:
    """gpredict's rigctld client: one request, one answer read."""

    def __init__(self, test, client, vfo_option, read_ptt):
        self.test, self.client = test, client
        self.vfo_option, self.read_ptt = vfo_option, read_ptt
        self.last_rx = self.last_tx = 0.0

    def ask(self, request, wanted=None):
        answer = self.client.ask(request)
        if wanted is not None:
            self.test.assertEqual(answer, wanted, request)
        return answer[0]

    def read(self, letter):
        answer = self.ask(letter + (" currVFO" if self.vfo_option else ""))
        self.test.assertFalse(answer.startswith("RPRT"), letter + ": " + answer)
        return float(answer)

    def open(self):
        if self.vfo_option:
            self.ask("\\set_vfo_opt 1", ["RPRT 0"])
            self.ask("\\chk_vfo", ["1"])

    def setup_split(self):
        self.ask("S Main 1 Sub" if self.vfo_option else "S 1 Sub", ["RPRT 0"])

    def cycle(self, read, set_request, last, target):
        """One half of a cycle; returns (the frequency it now holds, whether it set one)."""
        if last > 0.0:
            dial = self.read(read)
            if abs(dial - last) >= 1.0:
                return dial, False
        if abs(last - target) < 1.0:
            return last, False
        self.ask("%s %s" % (set_request, formatted(target)), ["RPRT 0"])
        time.sleep(0.005)  # its pause before the read-back
        return self.read(read), True

    def receiving(self):
        """PTT "Read PTT": the state asked before each half of the cycle."""
        if self.read_ptt:
            self.ask("t currVFO" if self.vfo_option else "t", ["0"])

    def rx_cycle(self, target):
        self.receiving()
        held, did_set = self.cycle("f", "F currVFO" if self.vfo_option else "F", self.last_rx,
                                   target)
        self.last_rx = held
        return held, did_set

    def tx_cycle(self, target):
        held, did_set = self.cycle("i", "I VFOA" if self.vfo_option else "I", self.last_tx,
                                   target)
        self.last_tx = held
        return held, did_set


class GpredictPass(e2e.StationCase):
    def start(self):
        station = self.make_station()
        self.port = e2e.free_port()
        station.write("RIGDX.INI", "share = 127.0.0.1:%d\nrig = IC-9700\n" % self.port)
        sim = self.start_simulator(station, options=("--rig", "IC-9700", "--frequency",
                                                     "145800.00"))
        program = self.start_program(station)
        self.past_title(program)
        e2e.wait_status(program, " 145800 KHz")
        client = share.Client(self.port)
        self.addCleanup(client.close)
        return sim, program, client

    def wait_sent(self, sim, mark, meaning):
        e2e.wait_until(lambda: any(" rx " in l and l.endswith(meaning)
                                   for l in sim.lines_since(mark)), 5, meaning)

    def run_pass(self, vfo_option, duplex=False, read_ptt=False):
        sim, program, client = self.start()
        rig = Gpredict(self, client, vfo_option, read_ptt)
        rig.open()
        if duplex:
            rig.setup_split()
        mark = sim.mark()
        banner_mark = program.screens_mark()
        downlinks, uplinks = [], []
        dial_cycle, dial_offset = CYCLES // 2, 0.0
        start = time.monotonic()
        for n in range(CYCLES):
            e2e.wait_until(lambda: time.monotonic() >= start + n * CYCLE, CYCLE + 5, "the tick")
            if n == dial_cycle:
                # The operator turns the dial between two ticks: the next read sees it.
                turned = round(rig.last_rx + 1500.0)
                sim.panel_answer("dial %.3f" % (turned / 1000.0))
                e2e.wait_until(lambda: rig.read("f") == turned, 10, "the dial seen by a get")
                held, did_set = rig.rx_cycle(doppler(DOWNLINK, n))
                self.assertEqual((held, did_set), (turned, False), "the dial turned")
                dial_offset = turned - doppler(DOWNLINK, n - 1)
                continue
            target = doppler(DOWNLINK, n) + dial_offset
            held, did_set = rig.rx_cycle(target)
            self.assertTrue(did_set, n)
            # The read-back is the frequency set to the hertz: gpredict sees no dial turned.
            self.assertEqual(held, float(formatted(target)), n)
            downlinks.append(int(held))
            if read_ptt:
                rig.receiving()  # the transmit half: receiving, so the uplink is left alone
            if duplex:
                target = doppler(UPLINK, CYCLES - 1 - n)
                held, did_set = rig.tx_cycle(target)
                self.assertTrue(did_set, n)
                self.assertEqual(held, float(formatted(target)), n)
                uplinks.append(int(held))
        # One answer a request: the next answer is this request's.
        self.assertEqual(client.ask("\\chk_vfo"), ["1" if vfo_option else "0"])
        # Each set reached the rig to the hertz, the uplink on the VFO not in use.
        for hertz in downlinks:
            self.wait_sent(sim, mark, "set frequency %s kHz" % khz(hertz))
        for hertz in uplinks:
            self.wait_sent(sim, mark, "unselected VFO frequency %s kHz" % khz(hertz))
        self.assertFalse(program.was_shown("REQUESTING STATUS", 25, since=banner_mark))

    def test_rx_only_as_debians_gpredict_sends_it(self):
        self.run_pass(vfo_option=False)

    def test_half_duplex_reading_ptt_naming_the_vfo(self):
        self.run_pass(vfo_option=True, read_ptt=True)

    def test_full_duplex_with_the_uplink_on_sub(self):
        for vfo_option in (False, True):
            with self.subTest(vfo_option=vfo_option):
                self.run_pass(vfo_option=vfo_option, duplex=True)


if __name__ == "__main__":
    unittest.main()
