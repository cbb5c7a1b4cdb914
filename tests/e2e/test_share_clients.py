# Clients of the shared port as installed programs drive it: a set answered while its poll is
# still out and the gets behind it in order, lines that are no command answered once each, a
# closed connection's place free for the next, the last known state with status checking off;
# WSJT-X's transmit cycle with "Rig" split and CAT PTT, and a client killed while transmitting,
# on a profile that has the transmit command.
import signal
import subprocess
import sys
import time
import unittest

import rigdx_e2e as e2e
import test_share as share


class ClientCase(e2e.StationCase):
    def start(self, extra="", sim_options=()):
        station = self.make_station()
        self.port = share.free_port()
        station.write("RIGDX.INI", "share = 127.0.0.1:%d\n%s" % (self.port, extra))
        sim = self.start_simulator(station, options=sim_options)
        program = self.start_program(station)
        self.past_title(program)
        return sim, program

    def client(self):
        c = share.Client(self.port)
        self.addCleanup(c.close)
        return c


class SharedClients(ClientCase):
    def test_a_set_is_answered_and_the_gets_behind_it_come_in_order(self):
        sim, program = self.start()
        e2e.wait_status(program, " 14250 KHz", "USB ")
        self.banner_mark = program.screens_mark()
        c = self.client()
        c.open()
        mark = sim.mark()
        # The set is answered while its confirming poll is still out (about 0.4 s at this
        # line's 1200 baud); the get that follows at once, and the same set again as a client
        # sends it after its time-out, are answered from what the set left.
        self.assertEqual(c.ask("F 7074000"), ["RPRT 0"])
        c.sock.sendall(b"f\nF 7074000\n+f\n")
        self.assertEqual(c.lines(5), ["7074000", "RPRT 0", "get_freq:", "Frequency: 7074000",
                                      "RPRT 0"])
        e2e.wait_status(program, " 7074 KHz")
        sets = sim.find("set frequency", since=mark)
        self.assertEqual(len([l for l in sets if l.lstrip().startswith("rx") or " rx " in l]), 1,
                         "\n".join(sim.lines_since(mark)))
        # A stale mode waits for the poll; it comes after the frequency all the same.
        self.assertEqual(c.ask("f", 1), ["7074000"])
        self.assertEqual(c.ask("m", 2), ["USB", "2400"])
        # No client request ever put the banner over the status line.
        self.assertFalse(program.was_shown("REQUESTING STATUS", 25, since=self.banner_mark))

    def test_f_then_m_on_stale_state_each_get_their_own_answer(self):
        sim, program = self.start()
        e2e.wait_status(program, " 14250 KHz", "USB ")
        c = self.client()
        for spacing in (0.0, 0.1, 0.2, 0.25, 0.3, 0.35, 0.4, 0.5):
            time.sleep(1.2)  # the state older than a second: both gets ask the rig
            mark = sim.mark()
            c.sock.sendall(b"f\n")
            time.sleep(spacing)
            c.sock.sendall(b"m\n")
            self.assertEqual(c.lines(3), ["14250000", "USB", "2400"], spacing)
            # The frequency asked alone: no mode question with it.
            lines = sim.lines_since(mark)
            self.assertEqual(len(sim.find("read frequency", since=mark)), 1, "\n".join(lines))

    def test_lines_that_are_no_commands_get_one_answer_each(self):
        sim, program = self.start()
        c = self.client()
        c.sock.sendall(b"@\n!\n~\n%\n\0\0\0\nzzz\nf\n")
        self.assertEqual(c.lines(7), ["RPRT -1"] * 6 + ["14250000"])

    def test_a_closed_connections_place_is_free_for_the_next_at_once(self):
        sim, program = self.start()
        clients = [self.client() for _ in range(8)]
        for c in clients:
            self.assertEqual(c.ask("f"), ["14250000"])
        clients[0].close()
        late = self.client()
        self.assertEqual(late.ask("f"), ["14250000"])
        for c in clients[1:]:
            self.assertEqual(c.ask("v"), ["VFOA"])

    def test_with_status_checking_disabled_the_last_known_state_is_the_answer(self):
        sim, program = self.start()
        e2e.wait_status(program, " 14250 KHz", "USB ")
        program.send("#")
        program.wait_text("STATUS CHECKING DISABLED", row=19)
        c = self.client()
        self.assertEqual(c.ask("f"), ["14250000"])
        self.assertEqual(c.ask("m", 2), ["USB", "2400"])


class TransmitClients(ClientCase):
    """A profile with the CI-V transmit command; skipped while the profile table gives it none."""

    def start_keyable(self, extra=""):
        sim, program = self.start("rig = IC-7300\n" + extra, ("--rig", "IC-7300"))
        c = self.client()
        dump = c.open()
        if "ptt_type=0x1" not in dump:
            self.skipTest("the IC-7300 profile has no transmit command yet")
        return sim, program, c

    def test_wsjtx_transmit_cycle_with_rig_split_and_cat_ptt(self):
        sim, program, c = self.start_keyable()
        mark = sim.mark()
        # WSJT-X 2.6 through Hamlib's NET rigctl: dial, data mode, split on VFO B with the
        # transmit frequency offset, then a transmit period between its polls.
        for request, answer in [("F 14074000", ["RPRT 0"]), ("M PKTUSB 0", ["RPRT 0"]),
                                ("S 1 VFOB", ["RPRT 0"]), ("I 14075500", ["RPRT 0"]),
                                ("T 1", ["RPRT 0"]), ("t", ["1"]), ("f", ["14074000"]),
                                ("T 0", ["RPRT 0"]), ("t", ["0"]), ("s", ["1", "VFOB"]),
                                ("S 0 VFOA", ["RPRT 0"])]:
            self.assertEqual(c.ask(request, len(answer)), answer, request)
        on = sim.wait_log("1C 00 01", since=mark)
        sim.wait_log("1C 00 00", since=mark)
        received = [l for l in sim.lines_since(mark) if " rx " in " " + l]
        order = [next(i for i, l in enumerate(received) if code in l)
                 for code in ("0F 01", "25 01", "1C 00 01", "1C 00 00", "0F 00")]
        self.assertEqual(order, sorted(order), "\n".join(received))
        self.assertTrue(on)

    def test_a_client_killed_while_transmitting_leaves_the_rig_receiving(self):
        sim, program, c = self.start_keyable()
        keyer = subprocess.Popen(
            [sys.executable, "-c",
             "import socket,sys,time\n"
             "s=socket.create_connection(('127.0.0.1',%d))\n"
             "s.sendall(b'T 1\\n')\n"
             "print(s.recv(100).decode(), flush=True)\n"
             "time.sleep(60)\n" % self.port],
            stdout=subprocess.PIPE, text=True)
        self.addCleanup(keyer.stdout.close)
        self.addCleanup(keyer.kill)
        self.assertEqual(keyer.stdout.readline().strip(), "RPRT 0")
        self.assertEqual(c.ask("t"), ["1"])
        mark = sim.mark()
        keyer.send_signal(signal.SIGKILL)
        sim.wait_log("1C 00 00", since=mark, timeout=5)
        self.assertEqual(c.ask("t"), ["0"])

    def test_the_time_out_drops_transmit_whatever_the_client_does(self):
        sim, program, c = self.start_keyable("tx_timeout = 1\n")
        mark = sim.mark()
        self.assertEqual(c.ask("T 1"), ["RPRT 0"])
        program.wait_text("TRANSMITTING", row=19)
        sim.wait_log("1C 00 00", since=mark, timeout=5)
        self.assertEqual(c.ask("t"), ["0"])
        program.wait_for(lambda: "TRANSMITTING" not in program.row(19), 5, "the banner gone")

    def test_the_emergency_key_drops_transmit_from_a_dialogue(self):
        sim, program, c = self.start_keyable()
        self.assertEqual(c.ask("T 1"), ["RPRT 0"])
        program.send("f")
        program.wait_text("FREQUENCY (KHz)")
        mark = sim.mark()
        program.send("\x1b[24~")  # F12
        sim.wait_log("1C 00 00", since=mark, timeout=5)
        self.assertEqual(c.ask("t"), ["0"])

    def test_rigdx_ending_drops_transmit_by_exit_and_by_a_killing_signal(self):
        for end in ("exit", signal.SIGTERM, signal.SIGHUP):
            with self.subTest(end=end):
                sim, program, c = self.start_keyable()
                self.assertEqual(c.ask("T 1"), ["RPRT 0"])
                mark = sim.mark()
                if end == "exit":
                    program.send("e")
                    program.wait_text("ARE YOU SURE")
                    program.send("y")
                else:
                    program.signal(end)
                sim.wait_log("1C 00 00", since=mark, timeout=5)
                program.wait_exit()


if __name__ == "__main__":
    unittest.main()
