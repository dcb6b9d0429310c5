"""The whole program on a real terminal: it starts on the main screen in its
colours, ends on SPACE, ESC, ENTER with exit status 0 and leaves a cleared screen.

What the screen shows comes from the main screen and the exit confirmation; the
colours, glyphs, keys and the restore at the end come from the terminal layer.
"""

import os
import shutil
import tempfile
import time
import unittest

import tmux_harness

BASE_SHOW = ("2090100001000010000110000100001000011000010000100001210010001100111011111110110010000001"
             "001101111111011100110001")
TITLE = " Светоплясоввертушка"


def make_data_directory():
    """A scratch directory with the three data files (from demo/ when present)."""
    directory = tempfile.mkdtemp(prefix="garland-e2e-data-")
    demo = os.environ.get("GARLAND_DEMO_DIR",
                          os.path.join(os.path.dirname(__file__), "..", "..", "demo"))
    names = ("data_1.qz4", "speed.qz4", "times.qz4")
    if all(os.path.exists(os.path.join(demo, n)) for n in names):
        for n in names:
            shutil.copy(os.path.join(demo, n), directory)
    else:
        with open(os.path.join(directory, "data_1.qz4"), "wb") as f:
            f.write(BASE_SHOW.encode("ascii") + b"\r\n")
        with open(os.path.join(directory, "speed.qz4"), "wb") as f:
            f.write(b"1030\r\n")
        with open(os.path.join(directory, "times.qz4"), "wb") as f:
            f.write(b"".join(b'%d,%d,"entry %d"\r\n' % (k, k * 10, k) for k in range(1, 9)))
    return directory


@unittest.skipUnless(tmux_harness.tmux_available(), "tmux is not installed")
class TerminalTest(unittest.TestCase):
    def setUp(self):
        self.binary = os.environ.get("GARLAND_BIN")
        if not self.binary or not os.access(self.binary, os.X_OK):
            self.skipTest("GARLAND_BIN does not name the program")
        self.data = make_data_directory()
        self.session = tmux_harness.Session()

    def tearDown(self):
        self.session.kill()
        shutil.rmtree(self.data, ignore_errors=True)

    def test_main_screen_colours_and_exit(self):
        s = self.session
        s.start([self.binary], cwd=self.data, rows=25, cols=80)
        # Depends on the main screen: the title bar on row 1 and the background
        # pattern below it. The show runs and the clock ticks, so wait for the
        # title rather than for a still screen.
        text = s.wait_for(lambda rows: rows[0].startswith(TITLE))
        self.assertEqual(len(text), 25)

        cells = s.capture_cells()
        title = cells[0][1]
        self.assertEqual((title.char, title.fg, title.bg), ("С", 11, 0))
        pattern = cells[1][0]
        self.assertEqual((pattern.char, pattern.fg, pattern.bg), ("░", 0, 3))

        # Depends on the main screen and the exit confirmation: SPACE stops the
        # show, ESC asks, ENTER ends the program.
        # The player sees SPACE only between two steps, and the keys typed
        # before it stops are discarded: ESC is repeated until the question shows.
        s.send_keys("Space")
        for _ in range(10):
            time.sleep(0.5)
            s.send_keys("Escape")
            try:
                s.wait_for(lambda rows: "Закончить работу?" in rows[16], timeout=2.0)
                break
            except TimeoutError:
                continue
        else:
            self.fail("the exit confirmation did not open:\n" + "\n".join(s.capture_text()))
        s.send_keys("Enter")
        self.assertEqual(s.exit_status(timeout=10), 0)

        # The terminal is left as it was: nothing of the program's screen
        # remains, only (the end of) what standard error says after it of a
        # lamp port this machine may not have.
        rows = s.capture_text()
        shown = "".join(r.strip() for r in rows if not r.startswith("Pane is dead"))
        if shown:
            self.assertTrue(shown.endswith("until it can be had"),
                            "\n".join(rows))
        self.assertFalse(any(TITLE.strip() in r or "░" in r or "Закончить" in r for r in rows),
                         "\n".join(rows))


if __name__ == "__main__":
    unittest.main()
