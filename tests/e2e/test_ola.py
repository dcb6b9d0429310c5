"""The lamps through olad, end to end: the real program with --output=ola in
tmux, a private olad (the CTest fixture's, or one of the test's own where olad
itself is stopped), and ola_receiver, a client registered on the universes that
logs every frame olad passes on with its monotonic arrival time.

Channel k of a frame is 255 when data line D(k-1) of the port's byte is set, 0
when it is clear; LPT1, LPT2, LPT3 are universes N, N+1, N+2.
"""

import os
import signal
import statistics
import subprocess
import time
import unittest

import garland_e2e as e2e
import ola_daemon

# The delay 2090, then the bytes 1, 2, 4, 8 and 3 (the two digits left over), 45 ms each.
LIT_SHOW = b"2090100001000010000111\r\n"
LIT_BYTES = e2e.lamp_bytes(LIT_SHOW[:-2].decode())
PACE = 0.045  # the demo's 2090 at speed 3: 900 steps of 50 us
PORT_TITLE = "┤ Изменение порта выхода ├"
KEY_HELP = "Назначение клавиш:"


def frame(byte):
    return tuple(255 if byte >> k & 1 else 0 for k in range(8))


DARK = frame(0)


class Receiver:
    """ola_receiver on some universes, its log in a file."""

    def __init__(self, binary, port, universes, log_path):
        self.log_path = log_path
        self._log = open(log_path, "w")
        self.process = subprocess.Popen([binary, str(port)] + [str(u) for u in universes],
                                        stdout=self._log, stderr=subprocess.STDOUT)

    def lines(self):
        with open(self.log_path) as f:
            return [line.split() for line in f.read().splitlines()]

    def readies(self):
        return [int(parts[1]) / 1e9 for parts in self.lines() if parts[:1] == ["ready"]]

    def frames(self, universe=None):
        """[(universe, seconds, channel values)] in the order received."""
        out = []
        for parts in self.lines():
            if parts[:1] == ["frame"] and len(parts) >= 3:
                u = int(parts[1])
                if universe is None or u == universe:
                    out.append((u, int(parts[2]) / 1e9, tuple(int(v) for v in parts[3:])))
        return out

    def wait_ready(self, count=1, timeout=10.0):
        return e2e.poll(lambda: len(self.readies()) >= count, timeout, "the receiver registered")

    def wait_frames(self, universe, count, timeout=10.0):
        return e2e.poll(lambda: (lambda f: f if len(f) >= count else None)(self.frames(universe)),
                        timeout, "%d frames on universe %d" % (count, universe))

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=5)
        self._log.close()


class OlaCase(e2e.GarlandCase):
    def setUp(self):
        state = ola_daemon.fixture_state()
        if "skip" in state:
            self.skipTest(state["skip"])
        super().setUp()
        self.receiver_binary = os.environ.get("GARLAND_OLA_RECEIVER", "")
        if not os.access(self.receiver_binary, os.X_OK):
            self.skipTest("GARLAND_OLA_RECEIVER does not name ola_receiver")
        self.ola_port = state["port"]
        self.write_data(show=LIT_SHOW)

    def receiver(self, universes, port=None):
        r = Receiver(self.receiver_binary, port or self.ola_port, universes,
                     self.path("frames-%d.log" % len(os.listdir(self.dir))))
        self.addCleanup(r.close)
        return r

    def start_ola(self, universe, port=None, shell=False):
        command = [self.binary, "--output=ola", "--universe=%d" % universe,
                   "--ola-port=%d" % (port or self.ola_port)]
        self.start(command=command)
        return self.wait_screen(lambda t: t[0].startswith(e2e.TITLE) and e2e.MAIN_FRAME_LABEL
                                in t[2], "the main screen")

    def stop_show_on(self, receiver, universe):
        """SPACE; waits until no more frames of the show come (a refresh may)."""
        self.session.send_keys("Space")
        self.settle(ms=400)
        return receiver.frames(universe)

    def choose_lpt2(self):
        self.session.send_keys("p")
        self.wait_settled(lambda t: PORT_TITLE in t[17], "the port dialog")
        self.session.send_keys("2")
        self.wait_settled(lambda t: KEY_HELP in t[17], "the key help back")

    def assert_follows_the_show(self, frames):
        """The frames are the show's bytes, cycle after cycle, in order."""
        received = [f[2] for f in frames]
        start = received.index(frame(LIT_BYTES[0]))
        cycles = received[start:]
        expected = [frame(LIT_BYTES[i % len(LIT_BYTES)]) for i in range(len(cycles))]
        self.assertEqual(cycles, expected)


class FramesFollowTheShowTest(OlaCase):
    def test_in_order_at_the_pace_on_lpt1_then_on_lpt2(self):
        n = 11
        r = self.receiver([n, n + 1, n + 2])
        r.wait_ready()
        self.start_ola(n)
        frames = r.wait_frames(n, 24)
        self.assert_follows_the_show(frames)
        gaps = [b[1] - a[1] for a, b in zip(frames[4:], frames[5:])]
        self.assertLess(abs(statistics.median(gaps) - PACE), PACE / 3, gaps)
        self.assertEqual(r.frames(n + 1) + r.frames(n + 2), [])

        self.stop_show_on(r, n)
        self.choose_lpt2()
        before = len(r.frames(n))
        self.session.send_keys("Space")  # lamps off on LPT2, then the show there
        on_lpt2 = r.wait_frames(n + 1, 12)
        self.assertEqual(on_lpt2[0][2], DARK)
        self.assert_follows_the_show(on_lpt2[1:])
        # LPT1 keeps its last pattern: at most refreshes of it come.
        later = r.frames(n)[before - 1:]
        self.assertEqual({f[2] for f in later}, {later[0][2]})
        self.assertNotEqual(later[0][2], DARK)
        self.assertEqual(r.frames(n + 2), [])


class RefreshTest(OlaCase):
    def test_a_stopped_show_is_sent_again_at_least_once_a_second(self):
        n = 21
        r = self.receiver([n])
        r.wait_ready()
        self.start_ola(n)
        r.wait_frames(n, 6)
        stopped_at = len(self.stop_show_on(r, n))
        last = r.frames(n)[stopped_at - 1]
        refreshes = r.wait_frames(n, stopped_at + 3, timeout=6)[stopped_at - 1:]
        self.assertEqual({f[2] for f in refreshes}, {last[2]})
        gaps = [b[1] - a[1] for a, b in zip(refreshes, refreshes[1:])]
        self.assertLess(max(gaps), 1.25, gaps)


class LampsOffTest(OlaCase):
    def lit_on_two_universes(self, n, r):
        self.start_ola(n)
        r.wait_frames(n, 6)
        self.stop_show_on(r, n)
        self.choose_lpt2()
        self.session.send_keys("Space")
        r.wait_frames(n + 1, 4)
        self.assertNotEqual(r.frames(n)[-1][2], DARK)

    def assert_dark(self, r, universes):
        for u in universes:
            self.assertEqual(r.frames(u)[-1][2], DARK, "the last frame of universe %d" % u)

    def test_sigterm(self):
        n = 31
        r = self.receiver([n, n + 1])
        r.wait_ready()
        self.lit_on_two_universes(n, r)
        pid = self.session.program_pid()
        os.kill(pid, signal.SIGTERM)
        self.assertEqual(self.session.exit_status(), 128 + signal.SIGTERM)
        self.assert_dark(r, (n, n + 1))

    def test_the_exit_confirmation(self):
        n = 41
        r = self.receiver([n, n + 1])
        r.wait_ready()
        self.lit_on_two_universes(n, r)
        self.stop_show_on(r, n + 1)
        self.session.send_keys("Escape")
        self.wait_settled(lambda t: "Закончить работу?" in t[16], "the exit question")
        self.session.send_keys("Enter")
        self.assertEqual(self.session.exit_status(), 0)
        self.assert_dark(r, (n, n + 1))


class OladComesAndGoesTest(OlaCase):
    def test_killed_and_started_again_mid_show_the_frames_resume_within_a_second(self):
        olad = ola_daemon.Olad()
        self.addCleanup(olad.close)
        olad.start()
        n = 51
        r = self.receiver([n], port=olad.port)
        r.wait_ready()
        self.start_ola(n, port=olad.port)
        r.wait_frames(n, 6)
        olad.kill()
        time.sleep(0.3)
        # The show goes on on the screen, and nothing of the library's reaches it.
        before = self.fragment_number()
        rows = self.wait_screen(lambda t: self.fragment_number(t) not in (None, before),
                                "the show to go on without olad")
        self.assertTrue(rows[0].startswith(e2e.TITLE))
        self.assertTrue(rows[24].startswith("░" * 80), rows[24])
        olad.start()
        back = time.monotonic()
        r.wait_ready(2)
        count = len(r.frames(n))
        resumed = r.wait_frames(n, count + 1, timeout=5)[count]
        self.assertLess(resumed[1] - back, 1.0 + 0.5)
        self.assert_follows_the_show(r.wait_frames(n, count + 8)[count:])

    def test_absent_at_the_start_the_program_says_so_and_ends_with_2(self):
        port = ola_daemon.free_port()
        result = subprocess.run([self.binary, "--output=ola", "--ola-port=%d" % port],
                                cwd=self.dir, stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, timeout=10)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stdout, "")
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertIn("olad", lines[0])
        self.assertIn(str(port), lines[0])
        self.assertIn("start", lines[0])


if __name__ == "__main__":
    unittest.main()
