"""The command line of the real program: --help and --version without a
terminal, refusals on standard error with exit status 2 before anything
touches the screen, and -C DIR, which works on the data files of DIR.
"""

import os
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
                self.assertTrue(out.startswith("Usage: garland [-C DIR] [--output=lpt|ola]"), out)
                for option in ("--directory=DIR", "--output=lpt", "--output=ola", "--universe=N",
                               "--ola-port=PORT", "--help", "--version"):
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
        (("--output=ola", "--universe=64000"), "'64000'"),
        (("--output=ola", "--ola-port=99999"), "'99999'"),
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


if __name__ == "__main__":
    unittest.main()
