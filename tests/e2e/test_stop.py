"""SIGTSTP from outside (kill -TSTP). Started by a shell with job control, the
program stops, the terminal handed back to the shell in its ordinary modes;
`fg` continues it on a whole, repainted screen. Started straight in a tmux
pane, where nobody could continue it, the signal is ignored: the screen stays
as it is and the show goes on.
"""

import os
import signal
import time
import unittest

import garland_e2e as e2e
from garland_e2e import GarlandCase, ShellCase, poll

# What leaving the screen would send: the restore's CAN, the normal screen back.
LEAVING = (b"\x18", b"\x1b[?1049l")
MODES_COMMAND = ("echo \"MODES=$(stty -a | tr ' ;' '\\n\\n' |"
                 " grep -xE -- '-?(echo|icanon|isig|icrnl)' | tr '\\n' ' ')\"")


def process_state(pid):
    """The state letter of `pid` in /proc (R, S, T ...)."""
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def stop_pending(pid):
    """Whether a SIGTSTP sent to `pid` has not been taken yet."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(("ShdPnd:", "SigPnd:")):
                if int(line.split()[1], 16) & (1 << (signal.SIGTSTP - 1)):
                    return True
    return False


def still_parts(rows):
    """The screen without what a playing show changes: the clock, the lamp strip
    and the fragment number."""
    out = e2e.without_clock(rows)
    out[7] = out[7][:9] + " " * 16 + out[7][25:]
    out[9] = out[9][:21] + " " * 4 + out[9][25:]
    return out


def prompt_after(rows, text):
    """Whether the shell prompts again after the last row that holds `text`."""
    marked = [i for i, r in enumerate(rows) if text in r]
    return bool(marked) and any(r.startswith(ShellCase.PROMPT) for r in rows[marked[-1] + 1:])


class StopWithoutJobControlTest(GarlandCase):
    def settled_frame(self, ms=300, timeout=15.0):
        """The screen once all but what the show changes stays the same for `ms`
        milliseconds."""
        deadline = time.monotonic() + timeout
        last, since = None, time.monotonic()
        while True:
            rows = self.screen()
            now = time.monotonic()
            if still_parts(rows) != last:
                last, since = still_parts(rows), now
            elif now - since >= ms / 1000.0:
                return rows
            if now > deadline:
                self.fail("the screen did not settle:\n" + "\n".join(rows))
            time.sleep(0.04)

    def test_the_stop_is_ignored_and_the_screen_stays_as_it_is(self):
        self.start_main_screen()
        self.wait_screen(lambda t: self.fragment_number(t) is not None, "the show")
        before = self.settled_frame()
        output = self.path("output")
        self.session.record_output(output)
        # The show's output keeps coming: once some is recorded, all that
        # follows is.
        poll(lambda: os.path.exists(output) and os.path.getsize(output) > 0, 10,
             "the output to be recorded")
        pid = self.session.program_pid()
        os.kill(pid, signal.SIGTSTP)
        poll(lambda: not stop_pending(pid), 10, "the stop to be taken")
        # The show goes on from there.
        for _ in range(2):
            shown = self.fragment_number()
            self.wait_screen(lambda t, shown=shown: self.fragment_number(t) not in (None, shown),
                             "the fragment number to move on")
        self.assertNotEqual(process_state(pid), "T")
        after = self.settled_frame()
        self.assertEqual(still_parts(after), still_parts(before), "\n".join(after))
        self.assertTrue(after[0].startswith(e2e.TITLE))
        self.assertEqual(self.session.pane_format("#{alternate_on}"), "1")
        with open(output, "rb") as f:
            sent = f.read()
        for sequence in LEAVING:
            self.assertNotIn(sequence, sent, "the screen was left")


class StopUnderJobControlTest(ShellCase):
    def test_the_stop_hands_the_terminal_back_and_fg_repaints_the_whole_screen(self):
        s = self.session
        self.start_main_screen_as_a_job()
        self.wait_screen(lambda t: self.fragment_number(t) is not None, "the show")
        pid = self.garland_pid()
        os.kill(pid, signal.SIGTSTP)

        # Stopped, the shell has the terminal back in its ordinary modes.
        rows = self.wait_screen(lambda t: prompt_after(t, "Stopped"),
                                "the shell's prompt after the stop")
        poll(lambda: process_state(pid) == "T", 10, "the program to be stopped")
        self.assertFalse(any(e2e.TITLE.strip() in r or "░░░░" in r for r in rows), "\n".join(rows))
        self.assertEqual(self.pane_flag("alternate_on"), "0", "still on the alternate screen")
        self.assertEqual(self.pane_flag("cursor_flag"), "1", "the cursor is hidden")
        self.assertEqual(self.pane_flag("keypad_flag"), "0", "keypad left in application mode")
        self.assertEqual(self.pane_flag("keypad_cursor_flag"), "0", "cursor keys left in app mode")
        s.send_literal(MODES_COMMAND)
        s.send_keys("Enter")
        rows = self.wait_screen(lambda t: any(r.startswith("MODES=") for r in t), "the modes")
        self.assertEqual(sorted(self.noted(rows, "MODES").split()),
                         ["echo", "icanon", "icrnl", "isig"], "\n".join(rows))

        # fg: the program goes on, on a whole screen, not only the cells that
        # changed while it was stopped.
        s.send_literal("fg")
        s.send_keys("Enter")
        rows = self.wait_screen(lambda t: t[0].startswith(e2e.TITLE) and
                                t[24].startswith("░" * 80) and "Назначение клавиш:" in t[17],
                                "the whole screen repainted")
        self.assertIn(e2e.MAIN_FRAME_LABEL, rows[2])
        self.assertIn("Порт выхода: LPT1", rows[10])
        self.assertFalse(any(r.startswith(self.PROMPT) or "MODES=" in r for r in rows))
        self.assertEqual(self.pane_flag("alternate_on"), "1")
        self.assertEqual(self.pane_flag("keypad_flag") + self.pane_flag("keypad_cursor_flag"), "11")
        self.assertEqual(self.pane_flag("cursor_flag"), "0", "the cursor is shown")
        before = self.fragment_number()
        self.wait_screen(lambda t: self.fragment_number(t) not in (None, before),
                         "the show to go on")
        self.assertNotEqual(process_state(pid), "T")

        # Its keys work as before (ENTER arrives as ENTER: the raw modes are
        # back), and the end leaves the shell its ordinary terminal.
        self.stop_show()
        s.send_keys("Escape")
        self.wait_settled(lambda t: "Закончить работу?" in t[16], "the exit question")
        s.send_keys("Enter")
        # The normal screen comes back as the shell left it, up to "fg".
        self.wait_screen(lambda t: prompt_after(t, self.PROMPT + "fg"), "the prompt after the end")
        s.send_literal('echo "EXIT=$?"; ' + MODES_COMMAND)
        s.send_keys("Enter")
        rows = self.wait_screen(lambda t: prompt_after(t, "EXIT="), "the exit status and the modes")
        rows = rows[[i for i, r in enumerate(rows) if r.startswith("EXIT=")][-1]:]
        self.assertEqual(self.noted(rows, "EXIT"), "0", "\n".join(rows))
        self.assertEqual(sorted(self.noted(rows, "MODES").split()),
                         ["echo", "icanon", "icrnl", "isig"], "\n".join(rows))


if __name__ == "__main__":
    unittest.main()
