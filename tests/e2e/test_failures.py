"""The program when things go wrong: a data file missing or empty at start-up
(the error report, then a non-zero exit), a window too small for the screen,
and signals from outside or a crash signal, after which the terminal must be
back in its ordinary state for the shell.
"""

import os
import signal
import unittest

import garland_e2e as e2e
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
