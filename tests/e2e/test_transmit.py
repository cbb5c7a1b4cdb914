# Transmit when a byte, a port or a process goes missing, on the simulated IC-7300 keyed by a
# client: the rig's acknowledgements off, a silent rig, the simulator killed and started again
# while keyed, ser2net restarted while keyed (raw and RFC 2217), rigdx killed with SIGKILL and
# started again, a key held behind a menu; each looks at what the simulated rig received, frames
# byte for byte. And line keying: HUPCL on the keying port, raw TCP refused for it.
import os
import signal
import termios
import time

import rigdx_e2e as e2e
import test_network_port as net
import test_share as share

ON = "FE FE 94 E0 1C 00 01 FD"
OFF = "FE FE 94 E0 1C 00 00 FD"
READ = "FE FE 94 E0 1C 00 FD"


class TransmitCase(e2e.StationCase):
    def start(self, extra="", sim_options=(), station=None):
        station = station or self.make_station()
        if not hasattr(self, "port"):
            self.port = share.free_port()
        station.write("RIGDX.INI", "share = 127.0.0.1:%d\nrig = IC-7300\n%s" % (self.port, extra))
        sim = self.start_simulator(station, options=("--rig", "IC-7300") + tuple(sim_options))
        program = self.start_program(station)
        self.past_title(program)
        return station, sim, program

    def client(self):
        c = share.Client(self.port)
        self.addCleanup(c.close)
        return c

    def transmitting(self, sim):
        return ", transmit on" in sim.panel_answer("status")

    def wait_received(self, sim, frame, since, timeout=5.0):
        return sim.wait_log(frame, since=since, timeout=timeout)


class TransmitSafety(TransmitCase):
    def test_without_acknowledgements_the_rig_is_asked_and_the_disconnect_unkeys(self):
        station, sim, program = self.start(sim_options=("--no-ack",))
        c = self.client()
        mark = sim.mark()
        self.assertEqual(c.ask("T 1"), ["RPRT 0"])
        self.wait_received(sim, READ, mark)  # no FB: the rig asked what it did
        program.wait_text("TRANSMITTING", row=19)
        self.assertTrue(self.transmitting(sim))
        mark = sim.mark()
        c.close()
        self.wait_received(sim, OFF, mark, timeout=2)
        program.wait_for(lambda: not self.transmitting(sim), 5, "the rig unkeyed")
        program.wait_for(lambda: "TRANSMITTING" not in program.row(19), 5, "the banner gone")

    def test_a_silent_rig_keeps_the_banner_and_the_off_is_repeated_until_heard(self):
        station, sim, program = self.start("tx_timeout = 2\n")
        c = self.client()
        sim.panel_answer("silent on")
        mark = sim.mark()
        self.assertEqual(c.ask("T 1"), ["RPRT -5"])
        program.wait_text("TRANSMITTING", row=19)
        self.assertEqual(c.ask("t"), ["1"])
        # The time-out, then the off again and again while nobody answers.
        program.wait_for(lambda: len(sim.find(OFF, since=mark)) >= 3, 8, "the off repeated")
        sim.panel_answer("silent off")
        program.wait_for(lambda: "TRANSMITTING" not in program.row(19), 5, "the banner gone")
        self.assertEqual(c.ask("t"), ["0"])

    def test_the_simulator_killed_and_back_while_keyed_gets_the_off_first(self):
        station, sim, program = self.start()
        c = self.client()
        self.assertEqual(c.ask("T 1"), ["RPRT 0"])
        sim.close()
        self.assertEqual(c.ask("T 0"), ["RPRT 0"])
        # The error-recovery prompt is up, and the banner with it.
        program.wait_text("HIT ENTER")
        program.wait_for(lambda: "** TRANSMITTING **" in program.row(1), 5, "the banner")
        time.sleep(1.5)  # the port gone a while; nobody touches the keyboard
        back = self.start_simulator(station, options=("--rig", "IC-7300"))
        self.wait_received(back, OFF, 0, timeout=3)
        received = [l for l in back.lines_since(0) if "FE FE 94 E0" in l]
        self.assertIn(OFF, received[0])
        program.wait_for(lambda: c.ask("t") == ["0"], 5, "transmit off")

    def test_rigdx_killed_while_keyed_and_started_again_ends_the_keying(self):
        station, sim, program = self.start()
        c = self.client()
        self.assertEqual(c.ask("T 1"), ["RPRT 0"])
        program.signal(signal.SIGKILL)
        program.wait_exit()
        self.assertTrue(self.transmitting(sim))
        c.close()
        mark = sim.mark()
        again = self.start_program(station)
        self.wait_received(sim, READ, mark)
        self.wait_received(sim, OFF, mark)
        self.assertFalse(self.transmitting(sim))
        self.past_title(again)
        again.wait_text("THE RIG WAS TRANSMITTING")

    def test_the_banner_stands_in_the_corner_of_every_screen_while_not_off(self):
        station, sim, program = self.start()
        c = self.client()
        self.assertEqual(c.ask("T 1"), ["RPRT 0"])
        corner = lambda: program.row(1)[60:80] == " ** TRANSMITTING ** "
        program.wait_for(corner, 5, "the banner at the prompt")
        for key, shown, leave in (("f", "FREQUENCY (KHz)", "\r"), ("m", "(L)SB", "\r"),
                                  ("t", "STATION DIRECTORY", "q\r"), ("e", "ARE YOU SURE", "n")):
            program.send(key)
            if shown:
                program.wait_text(shown)
            program.wait_for(corner, 5, "the banner after %r" % key)
            program.send(leave)
            e2e.wait_command_loop(program)
        c.ask("T 0")
        program.wait_for(lambda: "TRANSMITTING" not in program.row(1), 5, "the corner given back")

    def test_a_key_held_behind_a_menu_is_refused_and_never_sent(self):
        station, sim, program = self.start()
        program.send("m")
        program.wait_text("(L)SB")
        c = self.client()
        mark = sim.mark()
        c.sock.sendall(b"T 1\n")
        self.assertEqual(c.lines(1), ["RPRT -5"])
        program.send("\r")
        e2e.wait_command_loop(program)
        e2e.wait_clock_ticks(program, 2)
        self.assertEqual(sim.find(ON, since=mark), [])
        self.assertFalse(self.transmitting(sim))


if __name__ == "__main__":
    import unittest
    unittest.main()


class LineKeying(TransmitCase):
    def hangs_up(self, ini):
        station = self.make_station()
        station.write("RIGDX.INI", ini)
        self.start_simulator(station)
        program = self.start_program(station)
        self.past_title(program)
        fd = os.open(os.path.realpath(os.path.join(station.path, "COM1")),
                     os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            return bool(termios.tcgetattr(fd)[2] & termios.HUPCL)
        finally:
            os.close(fd)

    def test_the_port_whose_line_keys_hangs_up_whenever_rigdx_dies(self):
        self.assertTrue(self.hangs_up("ptt = rts\n"))
        self.assertTrue(self.hangs_up("ptt = dtr\ndtr = off\n"))
        # RTS held off for an interface that is not keyed by it keeps its level through a close.
        self.assertFalse(self.hangs_up("rts = off\n"))

    def test_raw_tcp_cannot_carry_the_keying_line_and_the_start_says_so(self):
        station = self.make_station()
        station.write("RIGDX.INI", "com1 = tcp://127.0.0.1:%d\nptt = rts\n" % share.free_port())
        program = self.start_program(station)
        status, text = program.wait_exit(10)
        self.assertNotEqual(status, 0)
        self.assertIn("ptt rts keys a control line, which COM1 over raw tcp:// cannot carry",
                      text)


class TransmitOverSer2net(TransmitCase):
    """ser2net restarted under a keying, raw and RFC 2217: the off is the first frame the rig
    gets once the port is back, nobody at the keyboard."""

    def through_ser2net(self, rfc2217):
        """rigdx at its prompt with COM1 through ser2net, a client keying: (sim, program,
        server, client)."""
        if not net.SER2NET:
            self.skipTest("ser2net is not installed")
        self.port = share.free_port()
        station = self.make_station()
        # One speed end to end: raw TCP carries none.
        sim = self.start_simulator(station, options=("--rig", "IC-7300", "--speed", "19200"))
        device = os.path.realpath(os.path.join(station.path, "COM1"))
        port = net.free_port()
        server = net.Ser2net([(device, port, rfc2217)], speed=19200)
        self.addCleanup(server.close)
        scheme = "rfc2217" if rfc2217 else "tcp"
        station.write("RIGDX.INI", "com1 = %s://127.0.0.1:%d\nshare = 127.0.0.1:%d\n"
                      "rig = IC-7300\nspeed = 19200\n" % (scheme, port, self.port))
        program = self.start_program(station)
        self.past_title(program)
        c = self.client()
        self.assertEqual(c.ask("T 1"), ["RPRT 0"])
        self.assertTrue(self.transmitting(sim))
        return sim, program, server, c

    def keyed_through_ser2net(self, rfc2217, send_off):
        sim, program, server, c = self.through_ser2net(rfc2217)
        server.kill()
        if send_off:
            c.ask("T 0")
        time.sleep(1.0)
        mark = sim.mark()
        server.start()
        self.wait_received(sim, OFF, mark, timeout=5)
        received = [l for l in sim.lines_since(mark) if "FE FE 94 E0" in l]
        self.assertIn(OFF, received[0], "\n".join(received))
        program.wait_for(lambda: not self.transmitting(sim), 5, "the rig unkeyed")
        program.wait_for(lambda: "TRANSMITTING" not in program.row(19), 5, "the banner gone")

    def test_raw_tcp_restarted_while_keyed(self):
        self.keyed_through_ser2net(rfc2217=False, send_off=False)

    def test_rfc2217_restarted_while_keyed_with_an_off_pending(self):
        self.keyed_through_ser2net(rfc2217=True, send_off=True)

    def test_the_last_words_reach_the_rig_over_the_network(self):
        for rfc2217 in (False, True):
            with self.subTest(rfc2217=rfc2217):
                sim, program, server, c = self.through_ser2net(rfc2217)
                mark = sim.mark()
                program.signal(signal.SIGTERM)
                program.wait_exit(10)
                self.wait_received(sim, OFF, mark)
                program.wait_for(lambda: not self.transmitting(sim), 5, "the rig unkeyed")
