# The real program where its surroundings push on its limits: no terminal at either end, a
# keyboard typed far ahead, files far past their size, a second program in the same folder,
# saves cut short by signals.
import os
import random
import signal
import subprocess
import tempfile
import threading
import time
import unittest

import rigdx_e2e as e2e


def run_without_terminal(station, stdin, stdout):
    return subprocess.run([e2e._program_path(e2e.BINARY)], cwd=station.path, stdin=stdin,
                          stdout=stdout, stderr=subprocess.PIPE, timeout=10,
                          env={"TERM": "xterm-256color", "LANG": "C.UTF-8"})


class NoTerminal(e2e.StationCase):
    def test_standard_input_or_output_that_is_no_terminal_ends_with_one_line(self):
        station = self.make_station()
        before = {name: station.read(name) for name in ("RIGDX.PIF", "RIGDX.DIR")}
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        with tempfile.TemporaryFile() as capture, open(os.devnull, "rb") as null:
            cases = (("input", null, slave), ("input", null, capture), ("output", slave, capture))
            for which, stdin, stdout in cases:
                with self.subTest(stream=which, stdin=stdin, stdout=stdout):
                    done = run_without_terminal(station, stdin, stdout)
                    self.assertEqual(done.returncode, 1)
                    self.assertEqual(done.stderr.decode(),
                                     "rigdx: standard %s is not a terminal\n" % which)
            capture.seek(0)
            self.assertEqual(capture.read(), b"", "nothing drawn into the file")
        for name, content in before.items():
            self.assertEqual(station.read(name), content)



# Under the sanitizers resident memory is no measure of the program's own: shadow memory, and
# freed blocks held back to catch use after free. The memory bounds are checked without them.
SANITIZED = os.environ.get("RIGDX_SANITIZED") == "1"


def assert_memory_below(case, kib, limit, what):
    if not SANITIZED:
        case.assertLess(kib, limit, what)


def peak_memory_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise AssertionError("no VmHWM for %d" % pid)


def type_ahead(program, keys, chunk=4096):
    """Types `keys` from a thread as fast as the terminal takes them; returns the thread and a
    one-item list with the count of bytes the terminal has taken so far."""
    taken = [0]

    def write():
        for start in range(0, len(keys), chunk):
            program.send(keys[start:start + chunk])
            taken[0] = start + len(keys[start:start + chunk])
    writer = threading.Thread(target=write, daemon=True)
    writer.start()
    return writer, taken


STATUS_QUESTION = " rx FE FE 04 02 03 FD "


class KeysTypedAhead(e2e.StationCase):
    def test_keys_typed_far_ahead_keep_memory_bounded_and_r_comes_in_its_turn(self):
        station, sim, program = self.start_at_command_loop()
        before = peak_memory_kib(program.process.pid)
        mark = sim.mark()
        # X is no command: a megabyte of it with R after the first quarter.
        ahead, behind = 1 << 18, 3 << 18
        writer, taken = type_ahead(program, b"x" * ahead + b"r" + b"x" * behind)
        sim.wait_log(STATUS_QUESTION, since=mark, timeout=60)
        # R is used in its turn, and the keys are read only as they are used: when its question
        # is on the line the terminal has taken R, and most of what follows it still waits.
        # (The slack is the terminal driver's own buffer, ours, and this test being slow.)
        at_question = taken[0]
        self.assertGreaterEqual(at_question, ahead - 4096)
        self.assertLess(at_question, ahead + behind - (256 << 10), "the keys were read ahead")
        writer.join(120)
        self.assertFalse(writer.is_alive(), "the keys were never all taken")
        e2e.wait_clock_ticks(program)
        questions = [line for line in sim.lines_since(mark) if STATUS_QUESTION in line]
        self.assertEqual(len(questions), 1, "one status question, for the one R")
        peak = peak_memory_kib(program.process.pid)
        assert_memory_below(self, peak - before, 1024, "memory grew with the keys typed ahead")
        assert_memory_below(self, peak, 16 * 1024, "peak memory")
        self.assertIsNone(program.process.poll())


def sparse(station, name, header=b"", size=4 << 30):
    """`name` in the station made a sparse file of `size` bytes that begins with `header`."""
    station.write(name, header)
    os.truncate(os.path.join(station.path, name), size)


class FilesFarPastTheirSize(e2e.StationCase):
    def test_a_4_gb_picture_is_refused_as_a_bad_picture_with_memory_bounded(self):
        station = self.make_station()
        self.start_simulator(station)
        sparse(station, "SC1CRDX.SCR", e2e.screen_image()[:7])
        program = self.start_program(station)
        program.wait_text("ERROR #  54 ", timeout=10)
        assert_memory_below(self, peak_memory_kib(program.process.pid), 16 * 1024, "peak memory")

    def test_4_gb_station_files_end_the_start_up_as_bad_files_with_memory_bounded(self):
        for name in ("RIGDX.DIR", "RIGDX.PIF"):
            with self.subTest(file=name):
                station = self.make_station()
                sparse(station, name, b" 0 \r\n")
                program = self.start_program(station)
                # The peak of the whole child, the forked test process before its exec
                # included: an upper bound of the program's own.
                _, status, usage = os.wait4(program.process.pid, 0)
                self.assertEqual(os.waitstatus_to_exitcode(status), 1)
                self.assertEqual(program.process.stderr.read().decode(),
                                 "rigdx: %s: bad file mode (error 54)\n" % name)
                assert_memory_below(self, usage.ru_maxrss, 16 * 1024, "peak memory")


STATION_FILES = ("RIGDX.PIF", "RIGDX.DIR", "SC1CRDX.SCR", "SC1MRDX.SCR", "SC2CRDX.SCR",
                 "SC2MRDX.SCR")
CHIRP_ROWS = ("Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,"
              "DtcsPolarity,Mode,TStep,Skip,Comment,URCALL,RPT1CALL,RPT2CALL,DVCODE\r\n"
              "0,CW NET,7.040500,,0.000000,,88.5,88.5,023,NN,CW,5.00,,,,,,\r\n")


class OneProgramPerFolder(e2e.StationCase):
    def test_a_second_program_in_the_folder_is_refused_and_the_first_goes_on(self):
        station, sim, first = self.start_at_command_loop()
        before = {name: station.read(name) for name in STATION_FILES}
        expected = "rigdx: %s: in use by rigdx (process %d)\n" % (
            os.path.realpath(station.path), first.process.pid)

        second = e2e.Program(station)
        self.addCleanup(second.close)
        status, err = second.wait_exit()
        self.assertEqual((status, err), (1, expected))
        self.assertNotIn(b"TITLE", bytes(second.output))
        self.assertTrue(second.terminal_restored())

        dirtool = os.environ.get("RIGDX_DIR")
        if dirtool:
            station.write("radio.csv", CHIRP_ROWS)
            done = subprocess.run([e2e._program_path(dirtool), "import", "--format", "chirp", "radio.csv"],
                                  cwd=station.path, capture_output=True, timeout=10)
            self.assertEqual(done.returncode, 2)
            self.assertEqual(done.stderr.decode(), "rigdx-dir" + expected[len("rigdx"):])
        self.assertEqual({name: station.read(name) for name in STATION_FILES}, before)

        # The first program saw none of it and still runs; once it ends the folder is free.
        mark = sim.mark()
        first.send("r")
        sim.wait_log(STATUS_QUESTION, since=mark)
        first.send("ey")
        self.assertEqual(first.wait_exit()[0], 0)
        if dirtool:
            done = subprocess.run([e2e._program_path(dirtool), "import", "--format", "chirp", "radio.csv"],
                                  cwd=station.path, capture_output=True, timeout=10)
            self.assertEqual(done.returncode, 0, done.stderr)


BROWSER_PROMPT = "SELECTION, (E)DIT, (L)OAD A MEMORY, (B)LOCK LOAD MEMORIES, (S)CAN OR (Q)UIT? "
ENTRIES = 450


def leftovers(station):
    return sorted(name for name in os.listdir(station.path)
                  if name.startswith(".RIGDX.") and name.endswith(".tmp"))


def kill_during_saves(case, signals, rounds, seed=14):
    """Edits entry 1 and quits the browser, which saves RIGDX.DIR, and sends a signal at a
    random moment around the save, `rounds` times. After each, RIGDX.DIR must be the old or the
    new file whole; the temporary files left are counted, and after a SIGKILL a fresh start
    must remove them. Every other signal is aimed at the moment the temporary file is seen.
    Returns {signal: [kills, leftovers seen, leftovers after restart, aimed kills that hit]}."""
    station = case.make_station()
    case.start_simulator(station)
    # Long names make a large file, so that its save takes long enough to be hit.
    station.write("RIGDX.DIR", (" %d \r\n" % ENTRIES + "".join(
        "ENTRY %d %s,%d,CW\r\n" % (n, "N" * 800, 7000 + n) for n in range(1, ENTRIES + 1))))
    pick = random.Random(seed)
    figures = {number: [0, 0, 0, 0] for number in signals}
    for round_number in range(rounds):
        number = signals[round_number % len(signals)]
        program = case.start_program(station)
        case.past_title(program)
        e2e.wait_status(program, " 14250 KHz", "USB ")
        program.send("t")
        program.wait_text(BROWSER_PROMPT, row=25)
        program.send("e" + e2e.ENTER)
        for question, answer in (("DIRECTORY #", "1"), ("NAME OF ENTRY", "K%d" % round_number),
                                 ("FREQUENCY (KHz)", "7000")):
            program.wait_text(question + "? ", row=25)
            program.send(answer + e2e.ENTER)
        program.wait_text("MODE  (L)SB (U)SB (A)M  (C)W (R)TTY (F)M", row=25)
        program.send("c")
        program.wait_text(BROWSER_PROMPT, row=25)
        before = station.read("RIGDX.DIR")
        lines = before.split(b"\r\n")
        lines[1] = b"K%d,7000,CW" % round_number
        edited = b"\r\n".join(lines)
        program.send("q" + e2e.ENTER)
        if (round_number // len(signals)) % 2:
            time.sleep(pick.uniform(0, 0.02))
        else:
            # Aimed: the signal goes the moment the save's temporary file is seen.
            end = time.monotonic() + 2
            while not leftovers(station) and time.monotonic() < end:
                pass
            figures[number][3] += bool(leftovers(station))
        program.signal(number)
        status, _ = program.wait_exit()
        case.assertEqual(status, -number)
        case.assertIn(station.read("RIGDX.DIR"), (before, edited), "a torn directory file")
        left = leftovers(station)
        figures[number][0] += 1
        figures[number][1] += len(left)
        program.close()
        if left:
            again = case.start_program(station)
            again.wait_text("PRESS ANY KEY", timeout=10)
            figures[number][2] += len(leftovers(station))
            again.close()
    return figures


class KilledSaves(e2e.StationCase):
    def test_a_save_cut_short_by_a_signal_leaves_no_temporary_file(self):
        catchable = (signal.SIGTERM, signal.SIGHUP, signal.SIGINT)
        figures = kill_during_saves(self, catchable + (signal.SIGKILL,), 16)
        for number in catchable:
            self.assertEqual(figures[number][1], 0, "left by %s" % signal.Signals(number).name)
        self.assertGreater(sum(hits for _, _, _, hits in figures.values()), 0,
                           "no signal came during a save")
        # SIGKILL cannot be caught: what it leaves goes at the next start.
        self.assertEqual(figures[signal.SIGKILL][2], 0)


if __name__ == "__main__":
    unittest.main()
