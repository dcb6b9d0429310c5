"""A terminal that stops reading while the show plays (its tmux server
stopped, as a stalled link or a pane nobody reads): every lamp byte due is
written on time all the same, and once the terminal reads again it shows the
current screen whole and the show goes on at its pace.
"""

import os
import signal
import time
import unittest

import garland_e2e as e2e
from garland_e2e import GarlandCase, poll

# Lamp fragments only, at speed 3: 300 steps of 50 us, 15 ms a fragment.
PACE = 0.015
SHOW = ("1000010000100001" * 8 + "11").encode() + b"\r\n"
# The system call number of write(2) on this machine, as /proc/PID/syscall gives it.
WRITE_CALL = {"x86_64": 1, "aarch64": 64}.get(os.uname().machine)


def blocked_writing(pid):
    """Whether a thread of `pid` sits in write(2) on standard output."""
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return False
    for task in tasks:
        try:
            with open("/proc/%d/task/%s/syscall" % (pid, task)) as f:
                fields = f.read().split()
        except OSError:
            continue
        if len(fields) > 1 and fields[0] == str(WRITE_CALL) and int(fields[1], 16) == 1:
            return True
    return False


class StalledTerminalTest(GarlandCase):
    def test_the_show_keeps_its_pace_while_the_terminal_does_not_read(self):
        self.need_fake_port()
        if WRITE_CALL is None:
            self.skipTest("no write(2) number known for this machine")
        self.write_data(show=SHOW)
        self.start_main_screen()
        self.wait_show_running(0)
        program = self.session.program_pid()
        server = int(self.session.pane_format("#{pid}"))

        os.kill(server, signal.SIGSTOP)
        self.addCleanup(os.kill, server, signal.SIGCONT)
        try:
            # The terminal's buffer fills within seconds; then the output
            # blocks, and it stays blocked for a while.
            poll(lambda: blocked_writing(program), 30, "the output to block")
            stalled = time.monotonic_ns()
            time.sleep(2.0)
            self.assertTrue(blocked_writing(program), "the output went on without a reader")
            resumed = time.monotonic_ns()
        finally:
            os.kill(server, signal.SIGCONT)

        during = [t for _, _, t in self.port_times() if stalled <= t * 1e9 <= resumed]
        due = (resumed - stalled) / 1e9 / PACE
        self.assertGreaterEqual(len(during), 0.8 * due,
                                "%d of %.0f lamp bytes written while the terminal did not read"
                                % (len(during), due))

        # Reading again, the terminal gets the current screen, whole.
        rows = self.wait_screen(lambda t: t[24].startswith("░" * 80) and
                                "Назначение клавиш:" in t[17], "the whole screen")
        self.assertTrue(rows[0].startswith(e2e.TITLE))
        self.assertIn(e2e.MAIN_FRAME_LABEL, rows[2])
        self.assertIn("Порт выхода: LPT1", rows[10])
        # No lateness is left: since its first byte the show has written as
        # many as its pace gives.
        self.wait_show_running(len(self.port_log()))
        stamps = [t for _, _, t in self.port_times()]
        self.assertGreaterEqual(len(stamps) - 1, 0.8 * (stamps[-1] - stamps[0]) / PACE)


if __name__ == "__main__":
    unittest.main()
