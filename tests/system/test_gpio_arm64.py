"""The arm64 garland on a GPIO chip's lines, booted under
qemu-system-aarch64: the PL061's lines 4 to 7 follow the demo show's lamps
at its pace (inverted with --active-low), SPACE on the serial console stops
them, and the end (ESC, ENTER) leaves every line off before garland exits.
The lines' levels are QEMU's trace of the controller, with the host's time.
"""

import subprocess
import sys
import time
import unittest

import system_case
from arm64_guest import Arm64Guest, Pieces, scratch_initrd, skip_reason
from system_image import log

LINES = (4, 5, 6, 7)  # line 3 of the virt machine's PL061 is its power key
# The driver sets one line at a time: the changes of one write come
# microseconds apart, a fragment's 0.45 s after the one before.
GROUP_GAP = 0.05
GROUP_SPREAD = 0.02
EXIT_QUESTION = "Закончить работу?".encode()


def after_reset(changes):
    """The changes after the machine's reset, which logs every line low."""
    reset = [(line, level) for _, line, level in changes[:8]]
    if len(reset) < 8:
        return []
    if reset != [(line, 0) for line in range(8)]:
        raise AssertionError("the trace does not start with the reset's lows: %s" % reset)
    return changes[8:]


def groups(changes):
    """The changes gathered into writes: [(time of the first, [(line, level)])]."""
    out = []
    for t, line, level in changes:
        if out and t - out[-1][2] < GROUP_GAP:
            out[-1][1].append((line, level))
            out[-1][2] = t
        else:
            out.append([t, [(line, level)], t])
    return [(first, pairs, last) for first, pairs, last in out]


def lamp_states(changes, active_low):
    """[(time, byte)]: the lamps lit after each write, line LINES[k] as bit k."""
    levels = {line: 0 for line in LINES}  # at reset every line is low
    states = []
    for first, pairs, _ in groups(after_reset(changes)):
        for line, level in pairs:
            levels[line] = level
        lit = sum(1 << k for k, line in enumerate(LINES) if levels[line] != active_low)
        states.append((first, lit))
    return states


class GpioBootTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        reason = skip_reason()
        if reason:
            raise unittest.SkipTest(reason)
        try:
            cls.pieces = Pieces()
            cls.pieces.fetch()
        except (RuntimeError, OSError, subprocess.SubprocessError) as e:
            raise unittest.SkipTest("the arm64 kernel and libraries cannot be had: %s" % e)
        cls.initrd = scratch_initrd(cls.pieces, "arm64-gpio")

    def setUp(self):
        self.guest = None

    def tearDown(self):
        if self.guest is not None:
            self.guest.close()

    def wait_for(self, condition, what, timeout):
        deadline = time.monotonic() + timeout
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline or not self.guest.running():
                self.fail("%s: no %s within %d s (QEMU %s)\nconsole:\n%s\nqemu: %s" % (
                    self.guest.name, what, timeout, "runs" if self.guest.running() else "ended",
                    self.guest.console_tail(), self.guest.qemu_errors()))
            time.sleep(0.05)

    def play_stop_and_end(self, name, active_low):
        options = ["--gpio-lines=" + ",".join(map(str, LINES))] + (["--active-low"] if active_low else [])
        guest = self.guest = Arm64Guest(self.pieces, self.initrd, name, options)
        cycle = system_case.demo_cycle()
        off = 1 if active_low else 0

        # The reset's lows come first; then the show, lamp by lamp.
        self.wait_for(lambda: len(lamp_states(guest.changes(), active_low)) >= 12, "show on the lines", 90)
        playing = lamp_states(guest.changes(), active_low)
        log("%s: the show's first write %.1f s after QEMU's start" % (name, playing[0][0] - guest.started))
        bytes_played = [b for _, b in playing]
        self.assertGreaterEqual(system_case.garland_e2e.find_run(cycle * 3, bytes_played), 0,
                                "the lines do not follow the demo show: %s" % bytes_played)
        self.assertAlmostEqual(system_case.pace(playing[1:]), system_case.DEMO_PACE, delta=0.06,
                               msg="the pace of the demo show")
        for first, pairs, last in groups(after_reset(guest.changes())):
            self.assertLess(last - first, GROUP_SPREAD, "one write spread over %.3f s: %s" % (last - first, pairs))
        touched = {line for _, line, _ in after_reset(guest.changes())}
        self.assertLessEqual(touched, set(LINES), "lines beyond --gpio-lines changed")

        # SPACE stops the show: the lamps stay as they were, nothing changes.
        guest.send(b" ")
        pressed = time.time()
        time.sleep(3)
        late = [(round(t - pressed, 2), n, v) for t, n, v in guest.changes() if t > pressed + 1.0]
        self.assertEqual(late, [], "line changes more than a second after SPACE")
        stopped = lamp_states(guest.changes(), active_low)[-1][1]
        self.assertNotEqual(stopped, 0, "the show stopped with every lamp off: the end would prove nothing")

        # ESC asks, ENTER ends: every line off, then garland's exit status 0.
        before = len(guest.output())
        guest.send(b"\x1b")
        self.wait_for(lambda: EXIT_QUESTION in guest.output()[before:], "exit question", 20)
        guest.send(b"\r")
        confirmed = time.time()
        self.wait_for(lambda: guest.when(b"@@status"), "end of garland", 30)
        ended = guest.when(b"@@status")
        guest.wait_exit(30)
        status = guest.output().split(b"@@status ", 1)[1].split(b"\n", 1)[0].decode("utf-8", "replace").strip()
        self.assertEqual(status, "0", "garland's exit status and standard error")

        final = {line: 0 for line in LINES}
        for t, line, level in guest.changes():
            if line in final:
                final[line] = level
        self.assertEqual(final, {line: off for line in LINES}, "the lines garland leaves")
        switched = [t for t, line, _ in guest.changes() if line in LINES and t > confirmed]
        self.assertTrue(switched, "no line changed after ENTER")
        self.assertLess(max(switched), ended, "lines changed after garland's end")

    def test_lines_follow_the_show_and_end_low(self):
        self.play_stop_and_end("arm64-gpio", active_low=False)

    def test_active_low_inverts_and_ends_high(self):
        self.play_stop_and_end("arm64-gpio-low", active_low=True)


if __name__ == "__main__":
    sys.exit(unittest.main())
