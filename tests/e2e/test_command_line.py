"""The command line of the real program: --help and --version without a
terminal, refusals on standard error with exit status 2 before anything
touches the screen, and -C DIR, which works on the data files of DIR.
"""

import os
import shutil
import subprocess
import tempfile
import unittest

import garland_e2e as e2e


def run(binary, *args, cwd=None):
    """The program without a terminal: (exit status, stdout, stderr)."""
    result = subprocess.run([binary, *args], stdin=subprocess.DEVNULL, capture_output=True,
                            text=True, cwd=cwd, timeout=10)
    return result.returncode, result.stdout, result.stderr


class WithoutATerminalTest(unittest.TestCase):
    def setUp(self):
        self.binary = os.environ.get("GARLAND_BIN")
        if not self.binary or not os.access(self.binary, os.X_OK):
            self.skipTest("GARLAND_BIN does not name the program")

    def test_help_lists_every_option_on_standard_output(self):
        for flag in ("--help", "-h"):
            with self.subTest(flag):
                status, out, err = run(self.binary, flag)
                self.assertEqual((status, err), (0, ""))
                self.assertTrue(out.startswith("Usage: garland [-C DIR] [--output=lpt|ola|gpio]"), out)
                for option in ("--directory=DIR", "--output=lpt", "--output=ola", "--universe=N",
                               "--ola-port=PORT", "--priority=N", "--output=gpio", "--gpio-chip=CHIP",
                               "--gpio-lines=LINES", "--active-low", "--help", "--version"):
                    self.assertIn(option, out)

    def test_version(self):
        for flag in ("--version", "-V"):
            with self.subTest(flag):
                status, out, err = run(self.binary, flag)
                self.assertEqual((status, err), (0, ""))
                self.assertRegex(out, r"^garland \d+\.\d+(\.\d+)*\n$")

    CASES = (
        (("--bogus",), "'--bogus'"),
        (("-q",), "'-q'"),
        (("--output=dmx",), "'dmx'"),
        (("--output=ola", "--universe=0"), "'0'"),
        (("--output=ola", "--universe=63998"), "'63998'"),
        (("--output=ola", "--ola-port=99999"), "'99999'"),
        (("--output=ola", "--priority=201"), "'201'"),
        (("--priority",), "'--priority'"),
        (("--universe",), "'--universe'"),
        (("leftover",), "'leftover'"),
    )

    def test_refusals_name_the_argument_and_point_to_the_help(self):
        for args, named in self.CASES:
            with self.subTest(args=args):
                status, out, err = run(self.binary, *args)
                self.assertEqual(status, 2, err)
                self.assertEqual(out, "")
                lines = err.splitlines()
                self.assertEqual(len(lines), 2, err)
                self.assertTrue(lines[0].startswith("garland: "), err)
                self.assertIn(named, lines[0])
                self.assertEqual(lines[1], "Try 'garland --help'.")

    def test_a_missing_directory_is_refused_before_the_screen(self):
        missing = os.path.join(tempfile.gettempdir(), "garland-e2e-no-such-directory")
        for args in (("-C", missing), ("--directory=" + missing,)):
            with self.subTest(args=args):
                status, out, err = run(self.binary, *args)
                self.assertEqual(status, 2, err)
                self.assertEqual(out, "")
                self.assertEqual(err.count("\n"), 1, err)
                self.assertIn(missing, err)
                self.assertIn("No such file or directory", err)

    def test_names_with_control_bytes_reach_standard_error_as_text(self):
        """A name that would set the terminal's title, clear its screen or
        break the line is written escaped: one line of plain text."""
        base = tempfile.mkdtemp(prefix="garland-e2e-names-")
        self.addCleanup(shutil.rmtree, base)
        hostile = "\x1b]0;PWNED\x07\x1b[2J\nx\\y"
        escaped = "\\x1B]0;PWNED\\x07\\x1B[2J\\x0Ax\\\\y"
        missing = os.path.join(base, hostile)
        cases = (
            (("-C", missing),
             "garland: cannot use the directory '%s/%s': No such file or directory\n"
             % (base, escaped)),
            (("--bogus\x1b[31m",),
             "garland: unknown option '--bogus\\x1B[31m'\nTry 'garland --help'.\n"),
            (("--output=\x1b[31m",),
             "garland: invalid output '\\x1B[31m' (lpt, ola or gpio)\nTry 'garland --help'.\n"),
        )
        for args, expected in cases:
            with self.subTest(args=args):
                status, out, err = run(self.binary, *args)
                self.assertEqual(status, 2, err)
                self.assertEqual(out, "")
                self.assertEqual(err, expected)
                self.assertNotIn("\x1b", err)

    def test_a_helper_absent_cut_short_a_library_or_a_fifo_is_refused_with_the_reason(self):
        """The OLA helper beside a copy of the program: none at all names the
        package that installs it, one cut short is looked at before it is
        started (no SIGBUS), a shared library is no program, and a FIFO in
        its place is refused at once instead of holding the start up."""
        base = tempfile.mkdtemp(prefix="garland-e2e-module-")
        self.addCleanup(shutil.rmtree, base)
        for name in ("data_1.qz4", "speed.qz4", "times.qz4"):
            shutil.copy(os.path.join(os.environ["GARLAND_DEMO_DIR"], name), base)
        program = os.path.join(base, "garland")
        shutil.copy(self.binary, program)
        cases = [("absent", None, "(garland-ola not found: install the package garland-ola)\n"),
                 ("a FIFO", "fifo", "garland-ola is not a regular file)\n")]
        module = os.path.join(os.path.dirname(self.binary), "garland-ola")
        if os.path.exists(module):
            with open(module, "rb") as f:
                cases.append(("cut short", f.read()[:20000], "is cut short"))
        # A library of the build: the port stand-in.
        stand_in = os.environ.get("GARLAND_FAKE_PARPORT")
        if stand_in and os.path.exists(stand_in):
            with open(stand_in, "rb") as f:
                cases.append(("a library", f.read(), "is not a program (a shared library)"))
        helper = os.path.join(base, "garland-ola")
        for what, content, reason in cases:
            with self.subTest(what=what):
                if os.path.lexists(helper):
                    os.unlink(helper)
                if content == "fifo":
                    os.mkfifo(helper)
                elif content is not None:
                    with open(helper, "wb") as f:
                        f.write(content)
                    os.chmod(helper, 0o755)
                status, out, err = run(program, "--output=ola", cwd=base)
                self.assertEqual(status, 2, err)
                self.assertEqual(out, "")
                self.assertEqual(err.count("\n"), 1, err)
                self.assertTrue(err.startswith("garland: cannot load the OLA output ("), err)
                self.assertIn(reason, err)


class DirectoryOptionTest(e2e.GarlandCase):
    def test_the_show_comes_from_the_directory_named(self):
        # A show of its own size: 2090 and ten lamp fragments, fragments 0 to 10.
        self.write_data(show=b"2090" + b"1000" * 10 + b"\r\n")
        elsewhere = tempfile.mkdtemp(prefix="garland-e2e-cwd-")
        self.addCleanup(os.rmdir, elsewhere)
        for args in (["-C", self.dir], ["--directory=" + self.dir]):
            with self.subTest(args=args):
                self.session.kill()
                self.session = e2e.tmux_harness.Session()
                self.session.start([self.binary, *args], cwd=elsewhere,
                                   env=self.environment())
                self.wait_screen(
                    lambda t: t[0].startswith(e2e.TITLE) and t[10][9:25] == "Всего фр. -   10",
                    "the main screen with the directory's show")
                self.assertEqual(os.listdir(elsewhere), [], "the current directory was used")


def may_use_realtime():
    try:
        os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(1))
    except OSError:
        return False
    os.sched_setscheduler(0, os.SCHED_OTHER, os.sched_param(0))
    return True


def thread_policies(pid):
    """{thread id: scheduling policy} of every thread of `pid` (0 other, 1 FIFO)."""
    out = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        out[int(tid)] = int(fields[38])  # field 41, policy
    return out


class RealtimeOptionTest(e2e.GarlandCase):
    def test_where_it_may_not_it_says_so_once_and_runs_as_usual(self):
        if shutil.which("prlimit") is None:
            self.skipTest("prlimit is not installed")
        command = ["prlimit", "--rtprio=0"]
        if os.geteuid() == 0:
            if shutil.which("setpriv") is None:
                self.skipTest("setpriv is not installed")
            # As an operator without the right: nobody, no real-time priority.
            self.copy_for_operators()
            os.chmod(self.dir, 0o777)
            for name in os.listdir(self.dir):
                os.chmod(self.path(name), 0o666)
            command += e2e.OPERATOR
        errors = self.path("stderr.txt")
        self.start(command=command + [self.binary, "--realtime"], stderr=errors)
        self.wait_screen(lambda t: t[0].startswith(e2e.TITLE) and e2e.MAIN_FRAME_LABEL in t[2],
                         "the main screen")
        start = self.fragment_number()
        self.wait_until(lambda: self.fragment_number() != start, "the show to play")
        with open(errors) as f:
            lines = f.read().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("garland: --realtime: SCHED_FIFO not allowed"),
                        lines)
        self.assertTrue(lines[0].endswith("running as usual"), lines)

    def test_where_it_may_only_the_thread_that_writes_the_lamps_runs_in_real_time(self):
        if not may_use_realtime():
            self.skipTest("real-time scheduling is not allowed here")
        errors = self.path("stderr.txt")
        self.start(command=[self.binary, "--realtime"], stderr=errors)
        self.wait_screen(lambda t: t[0].startswith(e2e.TITLE) and e2e.MAIN_FRAME_LABEL in t[2],
                         "the main screen")
        pid = self.session.program_pid()
        policies = thread_policies(pid)
        self.assertEqual(policies.pop(pid), 1, "the main thread is not under SCHED_FIFO")
        self.assertTrue(policies, "no other thread to compare with")
        self.assertEqual(set(policies.values()), {0}, policies)
        with open(errors) as f:
            self.assertEqual(f.read(), "")


if __name__ == "__main__":
    unittest.main()
