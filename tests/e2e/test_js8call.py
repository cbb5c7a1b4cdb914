# JS8Call as Debian installs it, its rig "Hamlib NET rigctl" at the shared port, headless (Qt's
# offscreen platform) with its settings in a home of the test's own, steered through its own
# TCP interface (JSON lines): it polls the rig, tunes it with one frame, and its dial follows the
# rig's.
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import unittest

import rigdx_e2e as e2e

JS8CALL = shutil.which("js8call")

SETTINGS = """[Configuration]
MyCall=K1ABC
MyGrid=FN42
Rig=Hamlib NET rigctl
CATNetworkPort=127.0.0.1:%d
Polling=1
TCPEnabled=true
TCPServer=127.0.0.1
TCPServerPort=%d
AcceptTCPRequests=true
"""


class Interface:
    """JS8Call's TCP interface: a JSON object a line each way."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.buffer = b""

    def send(self, kind, **params):
        self.sock.sendall(json.dumps({"type": kind, "value": "", "params": params}).encode()
                          + b"\n")

    def next_of(self, kind):
        while True:
            while b"\n" not in self.buffer:
                chunk = self.sock.recv(65536)
                if not chunk:
                    raise AssertionError("JS8Call closed its interface")
                self.buffer += chunk
            line, self.buffer = self.buffer.split(b"\n", 1)
            message = json.loads(line)
            if message.get("type") == kind:
                return message

    def dial(self):
        self.send("RIG.GET_FREQ")
        return self.next_of("RIG.FREQ")["params"]["DIAL"]

    def close(self):
        self.sock.close()


@unittest.skipUnless(JS8CALL, "js8call (package js8call) needed")
class Js8Call(e2e.StationCase):
    def start_js8call(self, rig_port):
        home = tempfile.mkdtemp(prefix="rigdx-js8call.")
        self.addCleanup(shutil.rmtree, home, True)
        os.makedirs(os.path.join(home, ".config"))
        interface_port = e2e.free_port()
        with open(os.path.join(home, ".config", "JS8Call.ini"), "w") as f:
            f.write(SETTINGS % (rig_port, interface_port))
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_RUNTIME_DIR=home, QT_QPA_PLATFORM="offscreen")
        process = subprocess.Popen([JS8CALL], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)

        def stop():
            try:
                os.killpg(process.pid, signal.SIGTERM)
                process.wait(5)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                os.killpg(process.pid, signal.SIGKILL)
                process.wait(5)
        self.addCleanup(stop)

        found = []

        def listening():
            try:
                found.append(Interface(interface_port))
                return True
            except OSError:
                return False
        e2e.wait_until(listening, 30, "JS8Call's TCP interface")
        self.addCleanup(found[0].close)
        return found[0]

    def test_js8call_polls_tunes_with_one_frame_and_follows_the_dial(self):
        station = self.make_station()
        port = e2e.free_port()
        station.write("RIGDX.INI", "share = 127.0.0.1:%d\n" % port)
        sim = self.start_simulator(station)
        program = self.start_program(station)
        self.past_title(program)
        e2e.wait_status(program, " 14250 KHz", "USB ")
        mark = sim.mark()
        js8 = self.start_js8call(port)
        e2e.wait_until(lambda: len(sim.find("read frequency", since=mark)) >= 3, 30,
                       "JS8Call's polls")
        e2e.wait_until(lambda: js8.dial() == 14250000, 20, "JS8Call reading the rig")

        mark = sim.mark()
        js8.send("RIG.SET_FREQ", DIAL=7078000, OFFSET=1500)
        e2e.wait_status(program, " 7078 KHz", timeout=20)
        e2e.wait_until(lambda: len(sim.find("read frequency", since=mark)) >= 2, 20,
                       "JS8Call's polls after the change")
        sets = sim.find("set frequency", since=mark)
        self.assertEqual(len(sets), 1, "\n".join(sim.lines_since(mark)))
        self.assertIn("7078.000 kHz", sets[0])
        self.assertEqual(js8.dial(), 7078000)

        mark = sim.panel("dial 7030")
        e2e.wait_until(lambda: js8.dial() == 7030000, 20, "JS8Call following the dial")
        self.assertEqual(sim.find("set ", since=mark), [])


if __name__ == "__main__":
    unittest.main()
