# Every program's --help and --version, and what an argument it does not know gets: the help
# on standard output with status 0, the version of the release, a usage text on standard error
# with status 2. The manual pages carry the same version and the release date.
import os
import re
import subprocess
import unittest

VERSION = os.environ.get("RIGDX_VERSION", "")
RELEASE_DATE = os.environ.get("RIGDX_RELEASE_DATE", "")
MANUALS = os.environ.get("RIGDX_MANUALS", "")

# Each program, the variable holding its path, and its version line.
PROGRAMS = (
    ("rigdx", "RIGDX_BINARY", "rigdx %s\n"),
    ("rigdx-sim", "RIGDX_SIM", "rigdx-sim (rigdx) %s\n"),
    ("rigdx-doctor", "RIGDX_DOCTOR", "rigdx-doctor (rigdx) %s\n"),
    ("rigdx-dir", "RIGDX_DIR", "rigdx-dir (rigdx) %s\n"),
    ("rigdx-mkscreen", "RIGDX_MKSCREEN", "rigdx-mkscreen (rigdx) %s\n"),
)


def run(path, *arguments):
    # An empty folder, so that nothing a program might read is there by chance.
    folder = os.environ.get("TMPDIR", "/tmp")
    done = subprocess.run([path] + list(arguments), capture_output=True, timeout=20, cwd=folder,
                          stdin=subprocess.DEVNULL)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def programs(test):
    found = [(name, os.environ[variable], line) for name, variable, line in PROGRAMS
             if os.environ.get(variable)]
    if len(found) != len(PROGRAMS) or not VERSION:
        test.skipTest("the programs and the version are given by the build (ctest)")
    return found


class ProgramOptions(unittest.TestCase):
    def test_version_is_the_release_of_the_build(self):
        self.assertRegex(VERSION or "0.0.0", r"^\d+\.\d+\.\d+$")
        for name, path, line in programs(self):
            with self.subTest(program=name):
                self.assertEqual(run(path, "--version"), (0, line % VERSION, ""))

    def test_help_goes_to_standard_output_and_ends_well(self):
        for name, path, _ in programs(self):
            for option in ("--help", "-h"):
                with self.subTest(program=name, option=option):
                    status, out, err = run(path, option)
                    self.assertEqual((status, err), (0, ""))
                    self.assertTrue(out.startswith("usage: " + name), out)
                    self.assertIn("--version", out)

    def test_an_unknown_argument_is_a_usage_error(self):
        for name, path, _ in programs(self):
            with self.subTest(program=name):
                status, out, err = run(path, "--no-such-option")
                self.assertEqual((status, out), (2, ""))
                self.assertIn("usage: " + name, err)

    def test_every_program_names_the_option_it_refuses(self):
        for name, path, _ in programs(self):
            with self.subTest(program=name):
                status, _, err = run(path, "--no-such-option")
                self.assertEqual(status, 2)
                self.assertIn("--no-such-option", err.split("\n")[0])

    def test_the_simulator_refuses_an_option_in_a_line_and_a_hint(self):
        path = dict((name, path) for name, path, _ in programs(self))["rigdx-sim"]
        self.assertEqual(run(path, "--no-such-option"),
                         (2, "", "rigdx-sim: unknown option --no-such-option\n"
                                 "usage: rigdx-sim [OPTION]... (rigdx-sim --help lists them)\n"))
        _, out, _ = run(path, "--help")
        self.assertIn("Exit status: 0 ", out)
        self.assertIn("See also rigdx-sim(1)", out)

    def test_help_gives_every_option_of_the_usage_a_line_of_its_own(self):
        # The programs whose help is a list of options, one line each.
        listed = {"rigdx", "rigdx-doctor", "rigdx-mkscreen"}
        for name, path, _ in programs(self):
            if name not in listed:
                continue
            with self.subTest(program=name):
                _, out, _ = run(path, "--help")
                usage = [line for line in out.splitlines()
                         if line.startswith(("usage: ", "       "))]
                options = set(re.findall(r"(?<![\w-])(--?[a-z][a-z-]*)", " ".join(usage)))
                self.assertTrue(options)
                described = [line.split(None, 1)[0] for line in out.splitlines()
                             if line.startswith("  -")]
                described += [line.split()[1] for line in out.splitlines()
                              if line.startswith("  -") and line.split()[0].endswith(",")]
                for option in options:
                    self.assertIn(option, [d.rstrip(",") for d in described], out)

    def test_every_manual_page_says_what_its_exit_status_means(self):
        programs(self)
        for name, _, _ in PROGRAMS:
            with self.subTest(page=name):
                with open(os.path.join(MANUALS, name + ".1"), encoding="utf-8") as f:
                    page = f.read()
                self.assertIn("\n.SH EXIT STATUS\n", page)
                section = page.split("\n.SH EXIT STATUS\n")[1].split("\n.SH ")[0]
                self.assertIn(".B 0\n", section)

    def test_rigdx_names_the_argument_it_refuses(self):
        path = dict((name, path) for name, path, _ in programs(self))["rigdx"]
        cases = ((["station"], "station"), (["-h", "-x"], "-x"), (["--version", "--help"], "--help"))
        for arguments, named in cases:
            with self.subTest(arguments=arguments):
                self.assertEqual(run(path, *arguments),
                                 (2, "", 'rigdx: unexpected argument "%s"\n'
                                  "usage: rigdx [--help | --version | --list-rigs]\n" % named))

    def test_manual_pages_carry_the_version_and_the_release_date(self):
        programs(self)
        for name, _, _ in PROGRAMS:
            with self.subTest(page=name):
                with open(os.path.join(MANUALS, name + ".1"), encoding="utf-8") as f:
                    header = next(line for line in f if line.startswith(".TH "))
                self.assertEqual(header, '.TH %s 1 "%s" "rigdx %s" "User Commands"\n'
                                 % (name.upper(), RELEASE_DATE, VERSION))
                self.assertRegex(RELEASE_DATE, r"^\d{4}-\d\d-\d\d$")


if __name__ == "__main__":
    unittest.main(verbosity=2)
