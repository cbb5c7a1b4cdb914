# The rig over the network: Debian's ser2net between the simulator's pseudo-terminal and a
# loopback TCP port, raw and RFC 2217, with COM1 in RIGDX.INI pointing at it. Start-up poll, F,
# the speed carried by RFC 2217, a drop and the reconnection in the background, a link with a
# long round trip, a link that stops forwarding, and nothing listening at the start.
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import termios
import threading
import time
import unittest

import rigdx_e2e as e2e
import test_share

SER2NET = shutil.which("ser2net") or ("/usr/sbin/ser2net" if os.path.exists("/usr/sbin/ser2net")
                                      else None)


def free_port():
    """A loopback port nothing listens on now."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def accepts(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.5):
            return True
    except OSError:
        return False


class Ser2net:
    """ser2net serving each (device, port, rfc2217) at `speed` 8N1 (1200 unless told) on
    127.0.0.1:port, unprivileged, in the foreground, with the connection `options` lines."""

    def __init__(self, connections, speed=1200, options=()):
        self.folder = tempfile.mkdtemp(prefix="rigdx-ser2net-")
        self.ports = [port for _, port, _ in connections]
        self.port = self.ports[0]
        self.config = os.path.join(self.folder, "ser2net.yaml")
        with open(self.config, "w") as f:
            f.write("%YAML 1.1\n---\n")
            for n, (device, port, rfc2217) in enumerate(connections):
                accepter = "telnet(rfc2217),tcp" if rfc2217 else "tcp"
                f.write("connection: &port%d\n"
                        "  accepter: %s,127.0.0.1,%d\n"
                        "  connector: serialdev,%s,%dn81,local\n" % (n, accepter, port, device,
                                                                       speed))
                if options:
                    f.write("  options:\n" + "".join("    %s\n" % o for o in options))
        self.process = None
        self.start()

    def start(self):
        self.process = subprocess.Popen(
            [SER2NET, "-d", "-u", "-c", self.config, "-P", os.path.join(self.folder, "pid")],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        e2e.wait_until(lambda: all(accepts(p) for p in self.ports) or
                       self.process.poll() is not None,
                       what="ser2net listening on %s" % self.ports)
        if self.process.poll() is not None:
            raise AssertionError("ser2net ended at once")

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait()

    def close(self):
        self.kill()
        shutil.rmtree(self.folder, ignore_errors=True)


class DelayingProxy:
    """A TCP relay on 127.0.0.1 to `target_port` that holds every chunk `one_way` seconds in
    each direction (a round trip of twice that), as a long network path does. stall() stops
    forwarding without closing: what comes meanwhile is held until resume()."""

    def __init__(self, target_port, one_way=0.05):
        self.target_port = target_port
        self.one_way = one_way
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.lock = threading.Condition()
        self.stalled = False
        self.closing = False
        self.sockets = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                near, _ = self.listener.accept()
            except OSError:
                return
            try:
                far = socket.create_connection(("127.0.0.1", self.target_port))
            except OSError:
                near.close()
                continue
            for s in (near, far):
                s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            with self.lock:
                self.sockets += [near, far]
            for src, dst in ((near, far), (far, near)):
                queue = []
                threading.Thread(target=self._read, args=(src, dst, queue), daemon=True).start()
                threading.Thread(target=self._write, args=(dst, queue), daemon=True).start()

    def _read(self, src, dst, queue):
        while True:
            try:
                chunk = src.recv(65536)
            except OSError:
                chunk = b""
            with self.lock:
                queue.append((time.monotonic() + self.one_way, chunk))
                self.lock.notify_all()
            if not chunk:
                return

    def _write(self, dst, queue):
        while True:
            with self.lock:
                while not self.closing and (not queue or self.stalled or
                                            queue[0][0] > time.monotonic()):
                    wait = None if not queue or self.stalled else queue[0][0] - time.monotonic()
                    self.lock.wait(wait)
                if self.closing:
                    return
                _, chunk = queue.pop(0)
            if not chunk:
                try:
                    dst.shutdown(socket.SHUT_WR)
                except OSError:
                    pass
                return
            try:
                dst.sendall(chunk)
            except OSError:
                return

    def stall(self):
        with self.lock:
            self.stalled = True

    def resume(self):
        with self.lock:
            self.stalled = False
            self.lock.notify_all()

    def close(self):
        with self.lock:
            self.closing = True
            self.lock.notify_all()
            sockets, self.sockets = self.sockets, []
        self.listener.close()
        for s in sockets:
            s.close()


def pty_speed(path):
    """The speed the pseudo-terminal behind `path` is set to now, as ser2net left it."""
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY)
    try:
        return termios.tcgetattr(fd)[5]
    finally:
        os.close(fd)


@unittest.skipUnless(SER2NET, "ser2net is not installed (scripts/bootstrap.sh installs it)")
class NetworkPortCase(e2e.StationCase):
    def serve(self, rfc2217, sim_options=(), options_lines="", one_way=None):
        """A station whose COM1 is ser2net's port before the simulator's pty; with `one_way`,
        through a delaying proxy (self.proxy) that holds each chunk that long each way."""
        station = self.make_station()
        sim = self.start_simulator(station, options=sim_options)
        device = os.path.realpath(os.path.join(station.path, "COM1"))
        port = free_port()
        server = Ser2net([(device, port, rfc2217)])
        self.addCleanup(server.close)
        if one_way is not None:
            self.proxy = DelayingProxy(port, one_way)
            self.addCleanup(self.proxy.close)
            port = self.proxy.port
        scheme = "rfc2217" if rfc2217 else "tcp"
        station.write("RIGDX.INI", "com1 = %s://127.0.0.1:%d\n%s" % (scheme, port, options_lines))
        return station, sim, server, device

    def tune_with_f(self, program, sim, kilohertz, frame):
        mark = sim.mark()
        program.send("f")
        program.wait_text("FREQUENCY (KHz)? ", row=20)
        program.send(kilohertz + "\r")
        sim.wait_log(" rx " + frame, since=mark)
        e2e.wait_status(program, " %s KHz" % kilohertz)


    def drop_and_reconnect(self, rfc2217):
        share = free_port()
        station, sim, server, _ = self.serve(rfc2217,
                                             options_lines="share = 127.0.0.1:%d\n" % share)
        program = self.start_program(station)
        self.past_title(program)
        e2e.wait_status(program, " 14250 KHz", "USB ")
        client = test_share.Client(share)
        self.addCleanup(client.close)
        server.kill()
        # No key, no prompt: the screen says the port is connecting again, the clock runs on,
        # and the shared port's clients hear that the rig cannot be reached.
        e2e.wait_status(program, " RECONNECTING")
        self.assertNotIn("HIT ENTER", program.text())
        self.assertNotIn("ERROR #", program.text())
        e2e.wait_clock_ticks(program)
        # A key is taken at once: F's question, left again with Enter alone.
        program.send("f")
        program.wait_text("FREQUENCY (KHz)? ", row=20)
        program.send("\r")
        e2e.wait_status(program, " RECONNECTING")
        self.assertEqual(client.ask("F 7074000"), ["RPRT -5"])
        self.assertEqual(client.ask("f"), ["RPRT -5"])
        self.assertIsNone(program.process.poll())
        sim.panel_answer("dial 10136")
        sim.panel_answer("mode CW")
        server.start()
        # Back by itself, and polled: still no key pressed.
        e2e.wait_status(program, " 10136 KHz", "CW  ", timeout=15)
        self.assertEqual(client.ask("f"), ["10136000"])
        self.tune_with_f(program, sim, "7050", "FE FE 04 02 05 00 00 05 07 FD")


class RawTcp(NetworkPortCase):
    def test_start_up_poll_and_f_go_through_ser2net(self):
        station, sim, _, _ = self.serve(rfc2217=False)
        program = self.start_program(station)
        self.past_title(program)
        e2e.wait_status(program, " 14250 KHz", "USB ")
        self.tune_with_f(program, sim, "7050", "FE FE 04 02 05 00 00 05 07 FD")
        program.send("e")
        program.wait_text("ARE YOU SURE (Y/N) ?")
        program.send("y")
        self.assertEqual(program.wait_exit(), (0, ""))

    def test_ser2net_restarted_is_reconnected_without_a_key(self):
        self.drop_and_reconnect(rfc2217=False)

    def test_a_port_another_client_took_is_reconnecting_until_it_lets_go(self):
        station, sim, server, _ = self.serve(rfc2217=False)
        program = self.start_program(station)
        self.past_title(program)
        e2e.wait_status(program, " 14250 KHz", "USB ")
        # ser2net restarted, and another client was quicker: ser2net serves one client, and
        # to the next it says "Port already in use" and closes.
        server.kill()
        # The drop seen first, so that the other client, connecting the moment ser2net is back,
        # comes before rigdx's next attempt (a second after its last).
        e2e.wait_status(program, " RECONNECTING", timeout=15)
        server.start()
        holder = socket.create_connection(("127.0.0.1", server.port))
        self.addCleanup(holder.close)
        e2e.wait_clock_ticks(program, ticks=3)
        e2e.wait_status(program, " RECONNECTING")
        self.assertNotIn("ERROR #", program.text())
        sim.panel_answer("dial 10136")
        holder.close()
        e2e.wait_status(program, " 10136 KHz", "USB ", timeout=15)

    def test_with_raw_tcp_the_speed_is_not_carried(self):
        # The README's warning, shown: at 19200 over raw TCP the port stays at ser2net's 1200.
        station, sim, _, device = self.serve(rfc2217=False, sim_options=("--speed", "19200"),
                                             options_lines="speed = 19200\n")
        program = self.start_program(station)
        program.wait_text("PRESS ANY KEY", timeout=10)
        program.send(" ")
        sim.wait_log("not understood at 19200", timeout=10)
        self.assertEqual(pty_speed(device), termios.B1200)


class Rfc2217(NetworkPortCase):
    def test_the_profile_speed_reaches_the_far_port(self):
        # ser2net is set to 1200 and the simulated rig listens at 19200 only: frames are
        # understood only when RFC 2217 carries the speed.
        station, sim, _, device = self.serve(rfc2217=True, sim_options=("--speed", "19200"),
                                             options_lines="speed = 19200\n")
        program = self.start_program(station)
        self.past_title(program)
        e2e.wait_status(program, " 14250 KHz", "USB ")
        self.assertEqual(pty_speed(device), termios.B19200)
        self.tune_with_f(program, sim, "21074", "FE FE 04 02 05 00 40 07 21 FD")
        self.assertEqual(sim.find("not understood"), [])

    def test_ser2net_restarted_is_reconnected_without_a_key(self):
        self.drop_and_reconnect(rfc2217=True)


class LongRoundTrip(NetworkPortCase):
    ROUNDS = 20

    def confirms_every_poll(self, rfc2217, sim_options=(), options_lines=""):
        station, sim, _, _ = self.serve(rfc2217, sim_options=sim_options,
                                        options_lines=options_lines, one_way=0.05)
        program = self.start_program(station)
        self.past_title(program)
        e2e.wait_status(program, " 14250 KHz", "USB ")
        modes = [("CW", "CW  "), ("USB", "USB "), ("LSB", "LSB "), ("AM", "AM  ")]
        for n in range(self.ROUNDS):
            kilohertz = 7000 + n
            name, shown = modes[n % len(modes)]
            sim.panel_answer("dial %d" % kilohertz)
            sim.panel_answer("mode %s" % name)
            program.send("r")
            e2e.wait_status(program, " %d KHz" % kilohertz, shown)

    def test_every_poll_is_confirmed_at_1200_baud_over_100_ms(self):
        self.confirms_every_poll(rfc2217=False)

    def test_every_poll_is_confirmed_at_19200_baud_over_100_ms(self):
        self.confirms_every_poll(rfc2217=True, sim_options=("--rig", "IC-7300", "--speed", "19200"),
                                 options_lines="rig = IC-7300\nspeed = 19200\n")


class StalledLink(NetworkPortCase):
    def test_a_link_that_stops_forwarding_shows_none_and_no_late_answer_misread(self):
        station, sim, _, _ = self.serve(rfc2217=True, one_way=0.01)
        program = self.start_program(station)
        self.past_title(program)
        e2e.wait_status(program, " 14250 KHz", "USB ")
        self.proxy.stall()
        mark = sim.mark()
        program.send("r")
        # Nothing came back: no value, never the last one as if the rig had confirmed it.
        e2e.wait_status(program, " NONE", " NON")
        self.assertEqual(sim.find(" rx ", since=mark), [])
        # The held questions and answers come through late, then a poll: each answer is read
        # as its own.
        sim.panel_answer("dial 10136")
        sim.panel_answer("mode CW")
        self.proxy.resume()
        sim.wait_log(" rx FE FE 04 02 04 FD ", since=mark)
        program.send("r")
        e2e.wait_status(program, " 10136 KHz", "CW  ")
        for _ in range(3):
            program.send("r")
            e2e.wait_clock_ticks(program, ticks=1)
            e2e.wait_status(program, " 10136 KHz", "CW  ")


DOCTOR = os.environ.get("RIGDX_DOCTOR")


@unittest.skipUnless(DOCTOR, "RIGDX_DOCTOR is not set: the doctor is not built")
class Doctor(NetworkPortCase):
    def doctor(self, station):
        done = subprocess.run([DOCTOR, "--probe"], cwd=station.path, capture_output=True,
                              text=True, timeout=30)
        return done.returncode, done.stdout

    def test_the_negotiation_and_the_probe_through_rfc2217(self):
        station, _, server, _ = self.serve(rfc2217=True, sim_options=("--speed", "19200"),
                                           options_lines="speed = 19200\n")
        status, report = self.doctor(station)
        where = "rfc2217://127.0.0.1:%d" % server.port
        self.assertIn("COM1: %s: connected to 127.0.0.1:%d. Next: nothing to do.\n" %
                      (where, server.port), report)
        self.assertIn("COM1: %s: COM port control taken: 19200 baud, 8N1, no flow control, DTR "
                      "and RTS not confirmed" % where, report)
        self.assertIn("probe: asked COM1 (%s) for the frequency: the transceiver answers: "
                      "14250 kHz. Next: nothing to do; start rigdx.\n" % where, report)
        self.assertEqual(status, 0, report)

    def test_a_raw_port_is_probed_and_a_stopped_server_named(self):
        station, _, server, _ = self.serve(rfc2217=False)
        status, report = self.doctor(station)
        self.assertIn("raw TCP carries no speed and no DTR or RTS line", report)
        self.assertIn("the transceiver answers: 14250 kHz", report)
        server.kill()
        status, report = self.doctor(station)
        self.assertIn("COM1: tcp://127.0.0.1:%d: cannot connect: connection refused. Next: start "
                      "ser2net on the shack computer" % server.port, report)
        self.assertNotEqual(status, 0)


class BothPorts(NetworkPortCase):
    def test_terminal_mode_on_com2_and_broadcasts_on_com1(self):
        # COM1 with RFC 2217, COM2 raw, both through one ser2net.
        station = self.make_station()
        sim = self.start_simulator(station, options=("--transceive",))
        terminal = e2e.SerialPort(station, number=2)
        self.addCleanup(terminal.close)
        ports = [free_port(), free_port()]
        devices = [os.path.realpath(os.path.join(station.path, "COM%d" % n)) for n in (1, 2)]
        server = Ser2net([(devices[0], ports[0], True), (devices[1], ports[1], False)])
        self.addCleanup(server.close)
        station.write("RIGDX.INI", "com1 = rfc2217://127.0.0.1:%d\ncom2 = tcp://127.0.0.1:%d\n"
                      % tuple(ports))
        program = self.start_program(station)
        self.past_title(program)
        e2e.wait_status(program, " 14250 KHz", "USB ")
        # The rig's own frequency broadcast reaches the status line with no question asked.
        mark = sim.panel("dial 10136")
        sim.wait_log(" tx FE FE 00 04 00 ", since=mark)
        e2e.wait_status(program, " 10136 KHz")

        program.send("b")
        program.wait_text("<ESC> TO RETURN", row=20)
        rig_mark = sim.mark()
        program.send("A")
        e2e.wait_until(lambda: bytes(terminal.received) == b"A", what="A on COM2")
        terminal.send(b"CQ TEST")
        program.wait_for(lambda: program.row(21).startswith("ACQ TEST"), what="received bytes")
        self.assertEqual(sim.find(" rx ", since=rig_mark), [])
        program.send(e2e.ESC)
        sim.wait_log(" rx FE FE 04 02 03 FD ", since=rig_mark)
        e2e.wait_status(program, " 10136 KHz", "USB ")


class SharedPortOverTheNetwork(NetworkPortCase):
    def test_a_clients_get_and_set_go_through_ser2net(self):
        share = free_port()
        station, sim, _, _ = self.serve(rfc2217=True,
                                        options_lines="share = 127.0.0.1:%d\n" % share)
        program = self.start_program(station)
        self.past_title(program)
        e2e.wait_status(program, " 14250 KHz", "USB ")
        client = test_share.Client(share)
        self.addCleanup(client.close)
        self.assertEqual(client.ask("f"), ["14250000"])
        mark = sim.mark()
        self.assertEqual(client.ask("F 7074000"), ["RPRT 0"])
        sim.wait_log(" rx FE FE 04 02 05 00 40 07 07 FD", since=mark)
        e2e.wait_status(program, " 7074 KHz")


class NothingListening(NetworkPortCase):
    def test_the_start_ends_with_68_naming_the_address(self):
        station = self.make_station()
        port = free_port()
        for scheme in ("tcp", "rfc2217"):
            with self.subTest(scheme=scheme):
                station.write("RIGDX.INI", "com1 = %s://127.0.0.1:%d\n" % (scheme, port))
                program = self.start_program(station)
                status, err = program.wait_exit(timeout=10)
                self.assertNotEqual(status, 0)
                self.assertEqual(err, "rigdx: COM1 (%s://127.0.0.1:%d: connection refused): "
                                      "device unavailable (error 68)\n" % (scheme, port))
                self.assertTrue(program.terminal_restored())


if __name__ == "__main__":
    unittest.main()
