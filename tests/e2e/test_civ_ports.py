# Virtual CI-V ports end to end: Hamlib's IC-7300 driver (rigctl -m 3073) on a pseudo-terminal
# rigdx links in the station folder, beside rigdx's own poll and a shared-port client; a raw
# program with another controller address; the rig's broadcasts on every port; a transmit
# frame dropped at the station's time-out.
import os
import select
import shutil
import subprocess
import termios
import threading
import time
import tty
import unittest

import rigdx_e2e as e2e
import test_share as share

RIGCTL = shutil.which("rigctl")


class RawPort:
    """A program on a virtual port that writes CI-V frames and reads what comes back."""

    def __init__(self, path):
        self.fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd)
        termios.tcflush(self.fd, termios.TCIOFLUSH)
        self.buffer = b""

    def frames(self, count, timeout=5.0):
        deadline = time.monotonic() + timeout
        while self.buffer.count(b"\xfd") < count:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                raise AssertionError("%d frames not in; had %s" % (count, self.buffer.hex(" ")))
            self.buffer += os.read(self.fd, 4096)
        parts = self.buffer.split(b"\xfd")
        self.buffer = b"\xfd".join(parts[count:])
        return [p.hex(" ").upper() + " FD" for p in parts[:count]]

    def ask(self, hex_frame, answers=1):
        frame = bytes.fromhex(hex_frame)
        os.write(self.fd, frame)
        got = self.frames(1 + answers)
        # The bus echo first, as the line gives it back.
        if got[0] != frame.hex(" ").upper():
            raise AssertionError("echo %r for %r" % (got[0], hex_frame))
        return got[1:]

    def close(self):
        os.close(self.fd)


class CivPorts(e2e.StationCase):
    def start(self, extra="", ports=("CIV1",), sim_options=()):
        station = self.make_station()
        self.share_port = share.free_port()
        lines = "".join("civ_port = %s\n" % p for p in ports)
        station.write("RIGDX.INI", "rig = IC-7300\nshare = 127.0.0.1:%d\n%s%s" %
                      (self.share_port, lines, extra))
        sim = self.start_simulator(station, options=("--rig", "IC-7300") + tuple(sim_options))
        program = self.start_program(station)
        self.past_title(program)
        e2e.wait_status(program, " 14250 KHz", "USB ")
        self.station = station
        return sim, program

    def port(self, name="CIV1"):
        p = RawPort(os.path.join(self.station.path, name))
        self.addCleanup(p.close)
        return p

    def rigctl(self, *commands, name="CIV1"):
        if not RIGCTL:
            self.skipTest("rigctl (libhamlib-utils) is not installed")
        done = subprocess.run([RIGCTL, "-m", "3073", "-s", "115200", "-r",
                               os.path.join(self.station.path, name)] + list(commands),
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr[-2000:])
        return done.stdout.split("\n")[:-1]

    def assert_frames_whole(self, sim):
        for line in sim.log():
            if " rx " in line or " tx " in line:
                self.assertNotIn("not a frame", line)

    def test_hamlib_icom_driver_beside_the_poll_and_a_shared_port_client(self):
        sim, program = self.start()
        # The passband is the rig's own filter width, as Hamlib reads it.
        self.assertEqual(self.rigctl("f", "m")[:2], ["14250000", "USB"])
        # A set through the virtual port: the status line follows it.
        mark = sim.mark()
        self.assertEqual(self.rigctl("F", "7074000"), [])
        sim.wait_log("7074.000 kHz", since=mark)
        e2e.wait_status(program, " 7074 KHz", "USB ")
        # A shared-port client tunes between two frequencies while the driver reads.
        client = share.Client(self.share_port)
        self.addCleanup(client.close)
        client.open()
        failures = []
        stop = threading.Event()

        def tune():
            try:
                while not stop.is_set():
                    for hz in ("7100000", "7074000"):
                        if client.ask("F " + hz) != ["RPRT 0"] or client.ask("f") != [hz]:
                            failures.append("client " + hz)
            except Exception as e:  # noqa: BLE001 - reported below
                failures.append(repr(e))
        tuner = threading.Thread(target=tune, daemon=True)
        tuner.start()
        self.addCleanup(stop.set)
        for _ in range(5):
            got = self.rigctl("f", "m")
            # Every answer is a state the rig was really in, and the driver's own.
            if got[0] not in ("7074000", "7100000") or got[1] != "USB" or not got[2].isdigit():
                failures.append(got)
        stop.set()
        tuner.join(10)
        self.assertEqual(failures, [])
        self.assert_frames_whole(sim)

    def test_any_controller_address_and_the_rigs_broadcasts_on_every_port(self):
        sim, program = self.start(ports=("CIV1", "wfview"), sim_options=("--transceive",))
        one, two = self.port("CIV1"), self.port("wfview")
        # A program at E1 is answered at E1; the rig heard rigdx's own address.
        mark = sim.mark()
        self.assertEqual(one.ask("FE FE 94 E1 03 FD"), ["FE FE E1 94 03 00 00 25 14 00 FD"])
        self.assertEqual(two.ask("FE FE 94 01 04 FD"), ["FE FE 01 94 04 01 01 FD"])
        self.assertTrue(sim.find("FE FE 94 E0 03 FD", since=mark))
        # A frame for another address on the bus is echoed and answered by nobody.
        os.write(two.fd, bytes.fromhex("FE FE 5A 01 03 FD"))
        self.assertEqual(two.frames(1), ["FE FE 5A 01 03 FD"])
        # The dial turned: both ports hear the rig's broadcast.
        sim.panel_answer("dial 7030")
        e2e.wait_status(program, " 7030 KHz")
        self.assertEqual(one.frames(1), ["FE FE 00 94 00 00 00 03 07 00 FD"])
        self.assertEqual(two.frames(1), ["FE FE 00 94 00 00 00 03 07 00 FD"])

    def test_a_transmit_frame_is_dropped_at_the_time_out(self):
        sim, program = self.start("tx_timeout = 1\n")
        p = self.port()
        mark = sim.mark()
        self.assertEqual(p.ask("FE FE 94 E0 1C 00 01 FD"), ["FE FE E0 94 FB FD"])
        program.wait_text("TRANSMITTING", row=19)
        sim.wait_log("1C 00 00", since=mark, timeout=5)
        program.wait_for(lambda: "TRANSMITTING" not in program.row(19), 5, "the banner gone")
        # Off from the port goes out at once too.
        self.assertEqual(p.ask("FE FE 94 E0 1C 00 01 FD"), ["FE FE E0 94 FB FD"])
        mark = sim.mark()
        self.assertEqual(p.ask("FE FE 94 E0 1C 00 00 FD"), ["FE FE E0 94 FB FD"])
        sim.wait_log("1C 00 00", since=mark, timeout=5)

    def test_a_file_in_the_way_is_never_replaced(self):
        station = self.make_station()
        station.write("CIV1", "the operator's notes\n")
        station.write("RIGDX.INI", "civ_port = CIV1\n")
        program = self.start_program(station)
        program.wait_exit(timeout=10)
        self.assertEqual(station.read("CIV1"), b"the operator's notes\n")


if __name__ == "__main__":
    unittest.main()
