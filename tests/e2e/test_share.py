# The shared control port end to end: the real rigdx on the simulator program, reached by
# Debian's rigctl (Hamlib's NET rigctl backend, model 2), by a client that polls as WSJT-X
# does while the operator works, and by hostile clients; and the status line following the
# rig's broadcast frames.
import os
import socket
import threading
import time
import unittest

import rigdx_e2e as e2e


free_port = e2e.free_port


class Client:
    """A line-based NET rigctl client on a plain socket."""

    def __init__(self, port, timeout=10.0):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.buffer = b""

    def lines(self, count):
        while self.buffer.count(b"\n") < count:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise AssertionError("connection closed; had %r" % self.buffer)
            self.buffer += chunk
        parts = self.buffer.split(b"\n")
        self.buffer = b"\n".join(parts[count:])
        return [p.decode("latin-1") for p in parts[:count]]

    def ask(self, request, count=1):
        self.sock.sendall(request.encode("latin-1") + b"\n")
        return self.lines(count)

    def open(self):
        self.assertion(self.ask("\\chk_vfo"), ["0"])
        self.sock.sendall(b"\\dump_state\n")
        dump = []
        while not dump or dump[-1] != "done":
            dump += self.lines(1)
        return dump

    @staticmethod
    def assertion(got, wanted):
        if got != wanted:
            raise AssertionError("%r != %r" % (got, wanted))

    def close(self):
        self.sock.close()


class SharedPort(e2e.StationCase):
    def share_station(self, extra=""):
        return self.listening_station("share", extra)

    def start(self, options=()):
        return self.start_listening("share", sim_options=options)

    def client(self):
        c = Client(self.port)
        self.addCleanup(c.close)
        return c

    def rigctl(self, *commands):
        return self.run_rigctl(2, *commands, quiet=True)

    def assert_frames_whole(self, sim):
        for line in sim.log():
            if " rx " in line or " tx " in line:
                self.assertNotIn("not a frame", line)

    def test_rigctl_reads_and_sets_frequency_mode_and_vfo(self):
        sim, program = self.start()
        self.assertEqual(self.rigctl("f"), ["14250000"])
        mark = sim.mark()
        self.assertEqual(self.rigctl("F", "7074000"), [])
        sim.wait_log("set frequency 7074.000 kHz", since=mark)
        e2e.wait_status(program, " 7074 KHz")
        self.assertEqual(self.rigctl("f"), ["7074000"])
        self.assertEqual(self.rigctl("m"), ["USB", "2400"])
        mark = sim.mark()
        self.assertEqual(self.rigctl("M", "CW", "0"), [])
        sim.wait_log("set mode CW", since=mark)
        e2e.wait_status(program, " 7074 KHz", "CW  ")
        self.assertEqual(self.rigctl("M", "USB", "0", "m"), ["USB", "2400"])
        self.assertEqual(self.rigctl("v"), ["VFOA"])
        mark = sim.mark()
        self.assertEqual(self.rigctl("V", "VFOB", "v"), ["VFOB"])
        sim.wait_log("select VFO B", since=mark)
        program.wait_for(lambda: "SOURCE-> VFO 'B '" in program.row(25), 10, "VFO B shown")
        self.assert_frames_whole(sim)

    def test_a_polling_client_while_the_operator_tunes_and_browses(self):
        sim, program = self.start()
        client = self.client()
        client.open()
        failures = []
        stop = threading.Event()

        def poll():
            try:
                while not stop.is_set():
                    f = int(client.ask("f")[0])
                    m = client.ask("m", 2)
                    v = client.ask("v")
                    # Every answer is a state the rig was really in during the test.
                    if f not in (14250000, 7100000) or m not in (["USB", "2400"],
                                                                 ["LSB", "2400"]) or v != ["VFOA"]:
                        failures.append((f, m, v))
                    time.sleep(0.5)
            except Exception as e:  # noqa: BLE001 - reported by the test below
                failures.append(repr(e) + " at %.1f s" % (time.monotonic() - began))
        began = time.monotonic()
        poller = threading.Thread(target=poll, daemon=True)
        poller.start()
        self.addCleanup(stop.set)
        # A second client served in the middle of each step: "v" needs no bus, so its answer
        # is the event that the program took a client's request while the dialogue showed.
        side = self.client()
        end = time.monotonic() + 10
        while time.monotonic() < end:
            # The operator types a frequency; the prompt stays as typed, whatever the client.
            program.send("f")
            program.wait_text("FREQUENCY (KHz)", timeout=10)
            typed = ""
            for key in "7100":
                program.send(key)
                typed += key
                self.assertEqual(side.ask("v"), ["VFOA"])
                program.wait_text("FREQUENCY (KHz)? " + typed, row=20, timeout=10)
            program.send(e2e.ENTER)
            e2e.wait_status(program, " 7100 KHz")
            # The mode menu stays whole while the clients ask.
            program.send("m")
            program.wait_text("SELECTION-?", timeout=10)
            self.assertEqual(side.ask("v"), ["VFOA"])
            self.assertIn("(L)SB", program.text())
            self.assertIn("SELECTION-?", program.text())
            program.send("l")
            e2e.wait_status(program, " 7100 KHz", "LSB ")
            program.send("m")
            program.wait_text("SELECTION-?", timeout=10)
            program.send("u")
            e2e.wait_status(program, " 7100 KHz", "USB ")
        stop.set()
        poller.join(5)
        self.assertEqual(failures, [])
        self.assert_frames_whole(sim)
        self.assertEqual(int(client.ask("f")[0]), 7100000)

    def test_hostile_clients_leave_the_screen_and_the_others_served(self):
        sim, program = self.start()
        good = self.client()
        good.open()
        # Closes in the middle of a line.
        half = socket.create_connection(("127.0.0.1", self.port))
        half.sendall(b"F 70")
        half.close()
        # Binary junk, then still a session that answers.
        junk = self.client()
        junk.sock.sendall(bytes(b for b in range(256) if b != 10) + b"\n")
        self.assertTrue(all(line.startswith("RPRT -") for line in junk.lines(1)))
        self.assertEqual(junk.ask("f"), ["14250000"])
        # A mebibyte without a newline, sent while the others are served.
        flood = socket.create_connection(("127.0.0.1", self.port))
        self.addCleanup(flood.close)
        sender = threading.Thread(target=lambda: flood.sendall(b"x" * (1 << 20)), daemon=True)
        sender.start()
        self.assertEqual(good.ask("f"), ["14250000"])
        sender.join(20)
        flood.sendall(b"\nf\n")
        flood.settimeout(10)
        got = b""
        while got.count(b"\n") < 2:
            got += flood.recv(4096)
        self.assertEqual(got, b"RPRT -1\n14250000\n")
        # A hundred connections at once: those past the bound are closed, none hangs.
        many = [socket.create_connection(("127.0.0.1", self.port)) for _ in range(100)]
        closed = 0
        for s in many:
            s.settimeout(0.5)
            try:
                if s.recv(1) == b"":
                    closed += 1
            except socket.timeout:
                pass
            except ConnectionResetError:
                closed += 1
            s.close()
        self.assertGreaterEqual(closed, 100 - 8)
        self.assertEqual(good.ask("m", 2), ["USB", "2400"])
        # The screen went on all the while.
        e2e.wait_clock_ticks(program)
        mark = sim.mark()
        program.send("r")
        sim.wait_log("read frequency", since=mark)
        e2e.wait_status(program, " 14250 KHz", "USB ")

    def test_broadcast_frames_move_the_status_line_without_a_poll(self):
        sim, program = self.start(options=["--transceive"])
        mark = sim.mark()
        sim.panel_answer("dial 7030")
        e2e.wait_status(program, " 7030 KHz", "USB ")
        sim.panel_answer("mode CW")
        e2e.wait_status(program, " 7030 KHz", "CW  ")
        e2e.wait_clock_ticks(program)
        self.assertEqual([l for l in sim.lines_since(mark) if " rx " in l], [])
        # A client sees the new state at once, from the broadcast.
        self.assertEqual(self.client().ask("f"), ["7030000"])

    def test_with_status_checking_disabled_broadcast_frames_change_nothing(self):
        sim, program = self.start(options=["--transceive"])
        program.send("#")
        program.wait_text("STATUS CHECKING DISABLED", timeout=10)
        before = program.row(25)
        sim.panel_answer("dial 7030")
        sim.panel_answer("mode CW")
        e2e.wait_clock_ticks(program, ticks=3)
        self.assertEqual(program.row(25), before)
        # Enabled again, the status comes from a poll as it always did.
        program.send("&")
        e2e.wait_status(program, " 7030 KHz", "CW  ")


class SharedPortInUse(e2e.StationCase):
    def test_a_port_held_by_another_program_ends_the_start_up_naming_it(self):
        holder = socket.socket()
        self.addCleanup(holder.close)
        holder.bind(("127.0.0.1", 0))
        holder.listen(1)
        port = holder.getsockname()[1]
        station = self.make_station()
        station.write("RIGDX.INI", "share = 127.0.0.1:%d\n" % port)
        self.start_simulator(station)
        program = self.start_program(station)
        status, err = program.wait_exit(timeout=10)
        self.assertNotEqual(status, 0)
        self.assertIn("share 127.0.0.1:%d" % port, err)
        self.assertIn("share 127.0.0.1:%d: address already in use (error 68)" % port, err)
        self.assertEqual(len(err.strip().split("\n")), 1, err)
        self.assertTrue(program.terminal_restored())


class NoSharedPort(e2e.StationCase):
    def test_without_a_share_line_no_socket_is_opened(self):
        station = self.make_station()
        self.start_simulator(station)
        program = self.start_program(station)
        self.past_title(program)
        fds = os.path.join("/proc", str(program.process.pid), "fd")
        links = [os.readlink(os.path.join(fds, n)) for n in os.listdir(fds)]
        self.assertEqual([l for l in links if l.startswith("socket:")], [])


if __name__ == "__main__":
    unittest.main()
