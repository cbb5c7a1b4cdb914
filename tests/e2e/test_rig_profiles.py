# Other rigs through RIGDX.INI: the real program against the simulator program run as that rig
# (an IC-735, an IC-7300 at 115200 baud, an IC-9700 on 23 cm) through the start-up poll, F, L, S,
# M, the directory and R, and the one line and exit status a bad RIGDX.INI gives before anything
# is sent.
import os
import unittest

import rigdx_e2e as e2e


class BadStationOptions(unittest.TestCase):
    """Each bad file: one line on standard error naming RIGDX.INI, exit 1, nothing sent."""

    CASES = [
        ("unknown key", b"rig = IC-7300\nbaud = 9600\n",
         "RIGDX.INI line 2: unknown key \"baud\""),
        ("bad hex", b"rig_address = 9G\n",
         "RIGDX.INI line 1: rig_address \"9G\" is not a hex address 01 to EF"),
        ("speed 1234", b"speed = 1234\n",
         "RIGDX.INI line 1: speed \"1234\" is not one of 300 600 1200 2400 4800 9600 19200 "
         "38400 57600 115200"),
        ("reversed coverage", b"coverage_khz = 29999-100\n",
         "RIGDX.INI line 1: coverage_khz \"29999-100\" has its lowest above its highest"),
        ("a line of 1 KB", b"rig = IC-735\n" + b"#" * 1024 + b"\n",
         "RIGDX.INI line 2: line longer than 200 bytes"),
        # Past any good file's size it is not read at all.
        ("a line of 1 MB", b"rig = IC-735\n" + b"#" * (1 << 20) + b"\n",
         "RIGDX.INI: not a regular file, or longer than 65536 bytes"),
        ("binary junk", b"\x7fELF\x02\x01\x01\x00" + bytes(range(256)),
         "RIGDX.INI line 1: byte 7Fh is not text"),
    ]

    def run_with(self, make_file):
        station = e2e.Station()
        self.addCleanup(station.cleanup)
        port = e2e.SerialPort(station)
        self.addCleanup(port.close)
        make_file(station)
        program = e2e.Program(station)
        self.addCleanup(program.close)
        status, err = program.wait_exit()
        self.assertEqual(status, 1)
        self.assertTrue(program.terminal_restored())
        self.assertEqual(bytes(port.received), b"")
        return err

    def test_each_bad_file_gives_one_line_and_exit_1(self):
        for what, content, expected in self.CASES:
            with self.subTest(what):
                err = self.run_with(lambda station: station.write("RIGDX.INI", content))
                self.assertEqual(err, "rigdx: " + expected + "\n")

    def test_a_folder_or_fifo_in_its_place(self):
        for what in ("folder", "fifo"):
            with self.subTest(what):
                def make(station):
                    path = os.path.join(station.path, "RIGDX.INI")
                    os.mkdir(path) if what == "folder" else os.mkfifo(path)
                err = self.run_with(make)
                self.assertEqual(err, "rigdx: RIGDX.INI: not a regular file, or longer than "
                                      "65536 bytes\n")


    def test_a_link_to_a_missing_file_is_a_fault_not_an_absent_file(self):
        # The file it was meant for may have said rts = off: the defaults would raise RTS.
        err = self.run_with(lambda station: os.symlink(
            os.path.join(station.path, "gone", "RIGDX.INI"),
            os.path.join(station.path, "RIGDX.INI")))
        self.assertRegex(err, r"^rigdx: RIGDX.INI: cannot be read: a link to the missing file "
                              r"/\S+/gone/RIGDX.INI\n$")


class RigCase(e2e.StationCase):
    RIG_OPTIONS = ()
    INI = b""

    def setUp(self):
        self.station = self.make_station()
        self.station.write("RIGDX.INI", self.INI)
        self.sim = self.start_simulator(self.station, options=list(self.RIG_OPTIONS))
        self.program = self.start_program(self.station)
        self.past_title(self.program)

    def enter(self, key, prompt, answer):
        self.program.send(key)
        self.program.wait_text(prompt, row=20)
        self.program.send(answer + e2e.ENTER)

    def frequency_and_memories(self, typed, frame, shown, channel, channel_byte):
        """F, then S, W-free memory programming with L, then the directory: all on this rig."""
        mark = self.sim.mark()
        self.enter("f", "FREQUENCY (KHz)? ", typed)
        self.sim.wait_log(" rx " + frame + " ", since=mark)
        e2e.wait_status(self.program, shown)
        # L: program a channel with the frequency in USB.
        mark = self.sim.mark()
        self.program.send("l")
        self.program.wait_text("MEMORY #? ")
        self.program.send(channel + e2e.ENTER)
        self.program.wait_text("FREQUENCY (KHz)? ")
        self.program.send(typed + e2e.ENTER)
        self.program.wait_text("SELECTION-?")
        self.program.send("u")
        self.sim.wait_log(" rx FE FE %s 09 FD " % self.addresses, since=mark)
        self.program.wait_text("MEMORY #? ")
        self.program.send("0" + e2e.ENTER)
        e2e.wait_status(self.program, shown, "USB ")
        # S: select the channel.
        mark = self.sim.mark()
        self.enter("s", "MEMORY CHANNEL? ", channel)
        self.sim.wait_log(" rx FE FE %s 08 %s FD " % (self.addresses, channel_byte), since=mark)
        e2e.wait_status(self.program, shown, "USB ")

    @property
    def addresses(self):
        return self.ADDRESSES

    def mode_key(self):
        """M, then C: the mode frame goes to this rig and the poll reads CW back."""
        mark = self.sim.mark()
        self.program.send("m")
        self.program.wait_text("SELECTION-?")
        self.program.send("c")
        self.sim.wait_log(" rx FE FE %s 06 03 FD " % self.addresses, since=mark)
        e2e.wait_status(self.program, None, "CW  ")

    def tune_from_directory(self, number, frame, shown):
        """T, an entry number: the entry's frequency goes to this rig; Q and the poll show it."""
        mark = self.sim.mark()
        self.program.send("t")
        self.program.wait_text("(Q)UIT? ", row=25)
        self.program.send(number + e2e.ENTER)
        self.sim.wait_log(" rx " + frame + " ", since=mark)
        self.program.send("q" + e2e.ENTER)
        e2e.wait_status(self.program, shown)


class IC735(RigCase):
    INI = b"rig = IC-735\n"
    ADDRESSES = "04 02"

    def test_start_up_poll_frequency_memories_and_status(self):
        e2e.wait_status(self.program, " 14250 KHz", "USB ")
        self.frequency_and_memories("7045.01", "FE FE 04 02 05 10 50 04 07 FD", " 7045.01 KHz",
                                    "3", "03")
        self.assertEqual(self.program.row(25)[:24], " VFO FREQ-> 7045.01 KHz ")
        self.mode_key()
        self.tune_from_directory("16", "FE FE 04 02 05 00 00 30 14 FD", " 14300 KHz")


class IC7300At115200(RigCase):
    INI = b"rig = IC-7300\nspeed = 115200\n"
    RIG_OPTIONS = ("--rig", "IC-7300", "--speed", "115200")
    ADDRESSES = "94 E0"

    def test_start_up_poll_frequency_memories_directory_and_status(self):
        e2e.wait_status(self.program, " 14250 KHz", "USB ")
        self.sim.wait_log(" tx FE FE E0 94 04 01 01 FD ")
        self.frequency_and_memories("50100", "FE FE 94 E0 05 00 00 10 50 00 FD", " 50100 KHz",
                                    "42", "42")
        self.mode_key()
        # The directory tunes this rig too (entry 16: 14300 kHz USB).
        self.tune_from_directory("16", "FE FE 94 E0 05 00 00 30 14 00 FD", " 14300 KHz")
        # A frequency past the rig's 74.8 MHz is refused before anything is sent.
        mark = self.sim.mark()
        self.enter("f", "FREQUENCY (KHz)? ", "144300")
        self.program.wait_text("FREQUENCY (KHz)? ", row=20)  # asked again
        self.program.send(e2e.ENTER)
        e2e.wait_command_loop(self.program)
        e2e.wait_clock_ticks(self.program)
        self.assertEqual(self.sim.find(" rx FE FE 94 E0 05 ", since=mark), [])


class IC9700(RigCase):
    INI = b"rig = IC-9700\n"
    RIG_OPTIONS = ("--rig", "IC-9700", "--frequency", "144300.00")
    ADDRESSES = "A2 E0"

    def make_station(self, **options):
        station = super().make_station(**options)
        # A directory of this rig's bands.
        station.write("RIGDX.DIR", " 2 \r\nTWO METRES,144300,FM\r\nEME 23CM,1296050.5,CW\r\n")
        return station

    def test_a_seven_digit_frequency_fits_the_status_line(self):
        e2e.wait_status(self.program, " 144300 KHz", "USB ")
        self.frequency_and_memories("1296000", "FE FE A2 E0 05 00 00 00 96 12 FD",
                                    " 1296000 KHz", "7", "07")
        row = self.program.row(25)
        self.assertEqual(row[:23], " VFO FREQ-> 1296000 KHz")
        self.assertEqual(row[25:44], " SOURCE-> MEMORY   ")
        self.assertEqual(row[44:57], " MODE-> USB  ")
        self.mode_key()
        self.tune_from_directory("2", "FE FE A2 E0 05 00 05 05 96 12 FD", " 1296050.5 KHz")
        # The rig turned to 23 cm behind the controller's back shows after R.
        self.sim.panel_answer("vfo A")
        self.sim.panel_answer("dial 1296200.00")
        self.program.send("r")
        e2e.wait_status(self.program, " 1296200 KHz", "CW  ")


if __name__ == "__main__":
    unittest.main()
