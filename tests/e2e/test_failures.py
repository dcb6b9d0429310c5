"""The program when things go wrong: a data file missing or empty at start-up
(the error report, then a non-zero exit), an error report with nobody at the
keyboard (the lamps off and the line on standard error at once), a save past
the file-size limit (the old show kept, the report of a full disk), a window
too small for the screen, and signals from outside or a crash signal, after
which the terminal must be back in its ordinary state for the shell.
"""

import os
import signal
import sys
import unittest

import garland_e2e as e2e
import test_whole_saves as whole
from garland_e2e import ShellCase

HIT_ANY_KEY = "Hit any key to return to system"


class StartUpErrorTest(ShellCase):
    CASES = (
        # (what is wrong, file, content or None for a missing file, message)
        ("no fragment file", "data_1.qz4", None, "File not found"),
        ("empty fragment file", "data_1.qz4", b"", "Input past end of file"),
        ("fragment file of blanks", "data_1.qz4", b"    ", "Input past end of file"),
        ("no settings file", "speed.qz4", None, "File not found"),
        ("no times file", "times.qz4", None, "File not found"),
        ("times file cut short", "times.qz4", b'8,0,"a"\r\n10,30,"b"\r\n',
         "Input past end of file"),
    )

    def test_report_then_nonzero_exit_after_a_key(self):
        for what, name, content, message in self.CASES:
            with self.subTest(what):
                self.fresh_run()
                if content is None:
                    os.remove(self.path(name))
                else:
                    with open(self.path(name), "wb") as f:
                        f.write(content)
                self.start_in_shell()
                rows = self.wait_settled(lambda t: any(r.startswith(HIT_ANY_KEY) for r in t),
                                         "the error report")
                report = [i for i, r in enumerate(rows) if r.startswith(message + " in module ")]
                self.assertEqual(len(report), 1, "\n".join(rows))
                hit = next(i for i, r in enumerate(rows) if r.startswith(HIT_ANY_KEY))
                # One empty row between the message and the request for a key.
                self.assertEqual(hit, report[0] + 2, "\n".join(rows))
                self.assertEqual(rows[report[0] + 1].strip(), "")
                # The main screen was never drawn and no show was played.
                self.assertFalse(any(e2e.TITLE.strip() in r for r in rows))
                self.assertEqual(self.port_log(), [])
                # The report waits for a key; the key ends the program with a failure.
                self.settle(ms=400)
                self.assertIsNone(self.read_exit(), "the program ended before the key")
                self.session.send_keys("x")
                self.assert_terminal_restored(1)

    def read_exit(self):
        rows = self.screen()
        return next((r for r in rows if r.startswith("EXIT=")), None)


class ReportWithNobodyThereTest(e2e.GarlandCase):
    """Under a service nobody presses the report's key: the lamps go off and
    standard error (the journal) has the line as soon as the report is up."""

    LIT_SHOW = b"2090100001000010000111\r\n"  # every lamp byte lights a lamp

    def test_the_lamps_go_off_and_the_line_is_told_before_any_key(self):
        self.need_fake_port()
        self.write_data(show=self.LIT_SHOW)
        errors = os.path.join(self.dir, "stderr.txt")
        self.start(stderr=errors)
        self.wait_screen(lambda t: t[0].startswith(e2e.TITLE) and e2e.MAIN_FRAME_LABEL in t[2],
                         "the main screen")
        self.wait_show_running(0)
        self.stop_show()
        self.assertNotEqual(self.port_log()[-1][1], 0, "lit when the show stopped")
        # "0" reads the show again, which is gone by now.
        os.remove(self.path("data_1.qz4"))
        self.session.send_keys("0")
        self.wait_settled(lambda t: any(r.startswith("File not found in module ") for r in t),
                          "the error report")
        line = "garland: data_1.qz4 in %s: File not found\n" % os.path.realpath(self.dir)
        self.wait_until(lambda: self.read_errors(errors) == line, "the line on standard error")
        self.assertEqual(self.port_log()[-1], (0, 0), "the lamps are off")
        self.assertIsNone(self.session.exit_status(timeout=0), "the report waits for its key")
        self.settle(ms=400)  # keys typed during the report's pause are dropped
        self.session.send_keys("x")
        self.assertEqual(self.session.exit_status(), 1)
        # Once more after the screen, as ever.
        self.assertEqual(self.read_errors(errors), line * 2)

    @staticmethod
    def read_errors(path):
        try:
            with open(path, encoding="utf-8") as f:
                return f.read()
        except FileNotFoundError:
            return ""


class FileSizeLimitTest(whole.WholeSaveCase):
    """A show longer than the file-size limit (a LimitFSIZE= of the service),
    cut by one fragment on each road of a save: the save is refused before a
    byte of the show is written, with the report of a full disk, and the
    program lives on to show it."""

    SHOW_LENGTH = 65534  # with CR LF, 64 KiB
    LIMIT = 32768

    def under_the_limit(self):
        run = ("import os, resource, sys; "
               "resource.setrlimit(resource.RLIMIT_FSIZE, (%d, resource.RLIM_INFINITY)); "
               "os.execv(sys.argv[1], sys.argv[1:])" % self.LIMIT)
        return [sys.executable, "-c", run, self.binary]

    def test_the_show_stays_as_it_was_and_the_disk_counts_as_full(self):
        for what, linked in (("in place, a second hard link", True),
                             ("a new file and a rename", False)):
            with self.subTest(what):
                for name in os.listdir(self.dir):
                    if name == "data_1.qz4" or name == whole.SECOND_NAME:
                        os.remove(self.path(name))
                show = self.write_show(whole.lit_show(self.SHOW_LENGTH), linked=linked)
                before = self.read_file("data_1.qz4")
                inode = os.stat(show).st_ino

                self.run_garland(command=self.under_the_limit(), env=whole.NO_PORT)
                self.open_editor()
                self.ask_delete(1)
                self.session.send_keys("Enter")
                rows = self.wait_settled(lambda t: any(r.startswith(HIT_ANY_KEY) for r in t),
                                         "the error report")
                self.assertEqual(sum(r.startswith("Disk full in module ") for r in rows), 1,
                                 "\n".join(rows))
                self.assertEqual(self.read_file("data_1.qz4"), before, "byte for byte the old show")
                self.assertEqual(os.stat(show).st_ino, inode)
                self.assertEqual(self.dot_names(), [], "no temporary, no journal")
                self.settle(ms=400)  # keys typed during the report's pause are dropped
                self.session.send_keys("x")
                self.assertEqual(self.session.exit_status(timeout=20.0), 1)
                self.assertEqual(e2e.without_port_lines(self.run_stderr()),
                                 2 * ("garland: data_1.qz4 in %s: Disk full\n"
                                      % os.path.realpath(self.dir)))


class BreakTest(ShellCase):
    def test_ctrl_c_in_a_line_input_ends_the_program_after_a_key(self):
        self.start_main_screen_in_shell()
        self.stop_show()
        self.session.send_keys("s")
        self.wait_screen(lambda t: t[13][28:32] == "    ", "the speed field cleared")
        self.session.send_literal("12")
        self.wait_screen(lambda t: t[13][28:30] == "12", "the typed speed")
        self.session.send_keys("C-c")
        # "*Break*" right behind the typed text, then the request for a key.
        rows = self.wait_settled(lambda t: t[14].startswith(HIT_ANY_KEY), "the break report")
        self.assertEqual(rows[13][28:37], "12*Break*")
        self.assertEqual(self.read_file("speed.qz4"), e2e.FAST_SETTINGS)
        # Keys typed during the report's short pause are dropped: wait it out.
        self.settle(ms=500)
        self.session.send_keys("Enter")
        self.assert_terminal_restored(1)


class SmallWindowTest(e2e.GarlandCase):
    def assert_notice(self, rows, needed, cols, lines, keys=None):
        """The size notice alone on the screen, with the line of `keys` under it."""
        notice = "garland needs a terminal of at least 80 x %d (now %d x %d)" % (
            needed, cols, lines)
        self.assertEqual(rows[0].rstrip(), notice, "\n".join(rows))
        self.assertEqual([r.rstrip() for r in rows[1:] if r.strip()], [keys] if keys else [],
                         "\n".join(rows))

    def test_notice_until_the_window_is_large_enough(self):
        for lines, cols in ((20, 80), (25, 60), (24, 79)):
            with self.subTest(size="%dx%d" % (cols, lines)):
                self.fresh_run()
                self.start(rows=lines, cols=cols)
                self.wait_screen(lambda t: t[0].startswith("garland needs"), "the notice")
                self.assert_notice(self.settle(), 25, cols, lines)
                self.session.resize(25, 80)
                self.wait_screen(lambda t: t[0].startswith(e2e.TITLE), "the main screen")
                # The program goes on where it was: the show plays.
                first = self.fragment_number()
                self.wait_screen(lambda t: self.fragment_number(t) not in (None, first),
                                 "the fragment number to move on")

    def test_shrinking_while_playing_shows_the_notice_and_enlarging_repaints(self):
        self.start_main_screen()
        self.session.resize(22, 80)
        self.wait_screen(lambda t: t[0].startswith("garland needs"), "the notice")
        self.assert_notice(self.settle(), 25, 80, 22)
        self.session.resize(25, 80)
        self.wait_screen(lambda t: t[0].startswith(e2e.TITLE), "the main screen again")
        # The show keeps the screen moving: wait for the last row of the repaint.
        rows = self.wait_screen(lambda t: t[24].startswith("░" * 80), "the bottom row repainted")
        # The whole screen is back, not only the cells that changed meanwhile.
        self.assertIn(e2e.MAIN_FRAME_LABEL, rows[2])
        self.assertIn("Порт выхода: LPT1", rows[10])
        self.assertIn("Назначение клавиш:", rows[17])
        before = self.fragment_number()
        self.wait_screen(lambda t: self.fragment_number(t) not in (None, before),
                         "the show to go on")

    def test_shrinking_the_editor_window_and_enlarging_it_again(self):
        self.start_main_screen(rows=43)
        self.stop_show()
        self.session.send_keys("e")
        self.wait_screen(lambda t: e2e.EDITOR_HEADER in t[0], "the editor")
        self.session.resize(30, 80)
        self.wait_screen(lambda t: t[0].startswith("garland needs"), "the notice")
        self.assert_notice(self.settle(), 43, 80, 30, e2e.EDITOR_NOTICE_KEYS)
        self.session.resize(43, 80)
        self.wait_screen(lambda t: e2e.EDITOR_HEADER in t[0], "the editor again")
        rows = self.settle()
        self.assertEqual(rows[1][3:17], "┌────────────┐")
        self.assertEqual(rows[39][3:17], "└────────────┘")
        self.assertEqual(rows[38][3:17], "│  18  ███■  │")
        # The editor still answers its keys.
        self.session.send_keys("End")
        self.wait_screen(lambda t: t[2][3:17] == "│  11  ■■█■  │", "the list from fragment 11")


class SignalRestoreTest(ShellCase):
    def reach(self, state):
        """Brings the running program into `state`."""
        s = self.session
        if state == "show playing":
            self.wait_screen(lambda t: self.fragment_number(t) is not None, "the show")
        elif state == "idle":
            self.stop_show()
        elif state == "editor":
            self.stop_show()
            s.resize(43, 80)
            s.send_keys("e")
            self.wait_screen(lambda t: e2e.EDITOR_HEADER in t[0], "the editor")
        elif state == "speed entry":
            self.stop_show()
            s.send_keys("s")
            self.wait_screen(lambda t: t[13][28:32] == "    ", "the speed field cleared")
            self.session.send_literal("12")
            self.wait_screen(lambda t: t[13][28:30] == "12", "the typed speed")

    CASES = (
        (signal.SIGTERM, "show playing"),
        (signal.SIGHUP, "idle"),
        (signal.SIGINT, "editor"),
        (signal.SIGSEGV, "speed entry"),
    )

    def test_terminal_restored_after_the_signal(self):
        for sig, state in self.CASES:
            with self.subTest(signal=sig.name, state=state):
                self.fresh_run()
                self.start_main_screen_in_shell()
                self.reach(state)
                os.kill(self.garland_pid(), sig)
                self.assert_terminal_restored(128 + sig)


if __name__ == "__main__":
    unittest.main()
