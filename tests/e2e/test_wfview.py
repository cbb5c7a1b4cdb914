# wfview as Debian installs it on a virtual CI-V port, headless (Qt's offscreen platform), beside
# rigdx's own poll: it identifies the rig through the port, and its dial, read through its own
# rigctld emulation, follows the rig's while rigdx's status line does too.
import os
import shutil
import socket
import unittest

import rigdx_e2e as e2e
import test_share as share

WFVIEW = shutil.which("wfview")

SETTINGS = """[Radio]
RigCIVuInt=148
CIVisRadioModel=false
SerialPortRadio=%s
SerialPortBaud=115200
[LAN]
EnableLAN=false
EnableRigCtlD=true
RigCtlPort=%d
[Server]
ServerEnabled=false
"""


def ask_rigctld(port, request):
    """One request to wfview's rigctld emulation on a connection of its own; None while it
    does not answer (before it knows the rig, it takes connections and says nothing)."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=2) as sock:
            sock.sendall(request.encode("ascii") + b"\n")
            got = b""
            while b"\n" not in got:
                chunk = sock.recv(4096)
                if not chunk:
                    return None
                got += chunk
            return got.split(b"\n", 1)[0].decode("ascii")
    except OSError:
        return None


@unittest.skipUnless(WFVIEW, "wfview (package wfview) needed")
class Wfview(e2e.StationCase):
    def test_wfview_on_a_virtual_port_follows_the_rig_beside_rigdx(self):
        station, sim, program = self.start_at_command_loop(
            "rig = IC-7300\nciv_port = WFVIEW\n", ["--rig", "IC-7300", "--transceive"])

        folder = self.temporary_folder("rigdx-wfview.")
        port = share.free_port()
        settings = os.path.join(folder, "wfview.ini")
        with open(settings, "w") as f:
            f.write(SETTINGS % (os.path.join(station.path, "WFVIEW"), port))
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=folder,
                   HOME=folder)
        self.start_peer([WFVIEW, "-s", settings, "-l", os.path.join(folder, "log")], env=env)

        def frequency():
            return ask_rigctld(port, "f")
        e2e.wait_until(lambda: frequency() == "14250000", 30, "wfview reading the rig")
        # The rig's dial: wfview hears it through the port, rigdx on its status line.
        sim.panel_answer("dial 7030")
        e2e.wait_status(program, " 7030 KHz")
        e2e.wait_until(lambda: frequency() == "7030000", 20, "wfview following")
        # rigdx's own F while wfview polls the rig through the port.
        program.send("f")
        program.wait_text("FREQUENCY (KHz)")
        program.send("7074" + e2e.ENTER)
        e2e.wait_status(program, " 7074 KHz")
        e2e.wait_until(lambda: frequency() == "7074000", 20, "wfview following F")
        for line in sim.log():
            if " rx " in line or " tx " in line:
                self.assertNotIn("not a frame", line)


if __name__ == "__main__":
    unittest.main()
