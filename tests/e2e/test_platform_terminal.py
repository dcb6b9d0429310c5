"""The terminal layer on a real terminal, through terminal_probe: keys as PC
codes under two terminal types, glyphs and colours, the cursor, the bell, the
numeric keypad apart from Ctrl+J, a too small window, and the restore on a
signal."""

import os
import signal
import tempfile
import time
import unittest

import tmux_harness

PROBE = os.environ.get("GARLAND_PROBE", "")

# What the probe shows on rows 5-8: the 256 codes in their glyphs.
GLYPHS = ("\u2007☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
          " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmno"
          "pqrstuvwxyz{|}~⌂"
          "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмноп"
          "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
          "рстуфхцчшщъыьэюяЁёЄєЇїЎў°∙·√№¤■\u00a0")

# tmux key names and the key text the probe reads: (length, code).
KEYS = [
    ("Home", (2, 71)), ("Up", (2, 72)), ("PPage", (2, 73)), ("Left", (2, 75)),
    ("Right", (2, 77)), ("End", (2, 79)), ("Down", (2, 80)), ("NPage", (2, 81)),
    ("IC", (2, 82)), ("DC", (2, 83)), ("F1", (2, 59)), ("F10", (2, 68)),
    ("F11", (2, 133)), ("F12", (2, 134)), ("C-Left", (2, 115)), ("C-Right", (2, 116)),
    ("C-End", (2, 117)), ("BSpace", (1, 8)), ("Tab", (1, 9)), ("C-c", (1, 3)),
    ("C-a", (1, 1)), ("C-s", (1, 19)), ("C-q", (1, 17)), ("C-z", (1, 26)),
    ("Space", (1, 32)), ("Enter", (1, 13)),
]


@unittest.skipUnless(tmux_harness.tmux_available(), "tmux is not installed")
class PlatformTerminalTest(unittest.TestCase):
    def setUp(self):
        if not os.access(PROBE, os.X_OK):
            self.skipTest("GARLAND_PROBE does not name terminal_probe")
        self.scratch = tempfile.TemporaryDirectory(prefix="garland-probe-")
        self.keylog = os.path.join(self.scratch.name, "keys.log")
        self.session = tmux_harness.Session()

    def tearDown(self):
        self.session.kill()
        self.scratch.cleanup()

    def start(self, rows=25, cols=80, term="tmux-256color"):
        self.session.start([PROBE, self.keylog], cwd=self.scratch.name, rows=rows, cols=cols,
                           env={"TERM": term})

    def keys_read(self):
        with open(self.keylog) as f:
            return [tuple(int(x) for x in line.split()) for line in f if line.strip()]

    def wait_for_keys(self, count, timeout=tmux_harness.TIME_LIMIT):
        """The keys read once there are `count` of them, or when `timeout`
        seconds have passed."""
        deadline = time.monotonic() + timeout
        while len(self.keys_read()) < count and time.monotonic() < deadline:
            time.sleep(0.05)
        return self.keys_read()

    def end(self):
        """ESC, and ENTER once the probe has read it: the two together would
        read as one key."""
        count = len(self.keys_read())
        self.session.send_keys("Escape")
        self.wait_for_keys(count + 1)
        self.session.send_keys("Enter")
        return self.session.exit_status()

    def test_keys_arrive_as_pc_key_codes(self):
        for term in ("tmux-256color", "xterm-256color"):
            with self.subTest(term=term):
                self.session.kill()
                self.session = tmux_harness.Session()
                self.keylog = os.path.join(self.scratch.name, "keys-%s.log" % term)
                self.start(term=term)
                self.session.wait_for(lambda rows: rows[0].startswith("probe 25 rows"))
                # One key at a time: a key's sequence never runs into the next.
                for count, (name, _) in enumerate(KEYS, 1):
                    self.session.send_keys(name)
                    if len(self.wait_for_keys(count)) < count:
                        break
                # Typed text in UTF-8: Cyrillic arrives as CP866, a character
                # without a code (the euro sign) is dropped.
                self.session.send_literal("Жё€a")
                self.session.send_hex("7f")  # Delete as Backspace
                expected = [code for _, code in KEYS] + [(1, 0x86), (1, 0xF1), (1, 97), (1, 8)]
                self.assertEqual(self.wait_for_keys(len(expected)), expected)
                self.assertEqual(self.end(), 0)

    def test_glyphs_colours_and_the_bottom_right_cell(self):
        self.start()
        text = self.session.wait_stable(until=lambda rows: rows[0].startswith("probe 25 rows"))
        self.assertEqual("".join(row[:64] for row in text[4:8]), GLYPHS)
        cells = self.session.capture_cells()
        for colour in range(16):
            cell = cells[2][colour * 3]
            self.assertEqual((cell.char, cell.fg, cell.bg), ("A", colour, colour % 8), colour)
            self.assertEqual(cell.blink, colour == 5, colour)
        corner = cells[24][79]
        self.assertEqual((corner.char, corner.fg, corner.bg), ("Z", 15, 1))
        self.assertEqual(self.end(), 0)

    def test_cursor_place_and_shape(self):
        self.start()
        self.session.wait_for(lambda rows: rows[0].startswith("probe 25 rows"))
        output = os.path.join(self.scratch.name, "output")
        self.session.record_output(output)
        self.assertEqual(self.session.pane_format("#{cursor_flag}"), "0")
        self.session.send_keys("c")  # scan lines 7-7: an underline, shown at column 80 for 81
        self.session.wait_for(lambda _: self.session.pane_format("#{cursor_flag}") == "1")
        self.assertEqual(self.session.pane_format("#{cursor_x} #{cursor_y}"), "79 11")
        self.session.send_keys("c")  # scan lines 0-7: a block
        self.wait_for_keys(2)
        self.session.send_keys("c")  # hidden again
        self.session.wait_for(lambda _: self.session.pane_format("#{cursor_flag}") == "0")
        self.assertEqual(self.end(), 0)
        with open(output, "rb") as f:
            sent = f.read()
        underline, block = sent.find(b"\x1b[4 q"), sent.find(b"\x1b[2 q")
        self.assertNotEqual(underline, -1, sent)
        self.assertGreater(block, underline, "the block follows the underline")
        # Se (here the same string as the block) after the block: the terminal's
        # own shape comes back at the end.
        self.assertIn(b"\x1b[2 q", sent[block + 1:], "the terminal's own shape comes back at the end")

    def test_bell_and_keypad_keys_apart_from_ctrl_j(self):
        self.start()
        self.session.wait_for(lambda rows: rows[0].startswith("probe 25 rows"))
        # The keypad stays in application mode, its keys told apart from Ctrl+J.
        self.assertEqual(self.session.pane_format("#{keypad_flag} #{keypad_cursor_flag}"), "1 1")
        keys = ("KP8", "KP0", "KP5", "KPEnter", "C-j", "KP.", "KP+")
        for key in keys:
            self.session.send_keys(key)
        # NumLock off: the cursor block's keys, the 5 without a role.
        self.assertEqual(self.wait_for_keys(6),
                         [(2, 72), (2, 82), (1, 13), (1, 10), (2, 83), (1, 43)])
        self.session.send_keys("n")  # NumLock on
        self.wait_for_keys(7)
        for key in keys + ("KP9", "KP/", "KP*", "KP-"):
            self.session.send_keys(key)
        expected = [(1, ord(c)) for c in "805"] + [(1, 13), (1, 10)] + [
            (1, ord(c)) for c in ".+9/*-"]
        self.assertEqual(self.wait_for_keys(7 + len(expected))[7:], expected)
        self.assertEqual(self.session.pane_format("#{keypad_flag} #{keypad_cursor_flag}"), "1 1")
        self.session.send_keys("b")
        self.session.wait_for(lambda _: self.session.bell_flag())
        self.assertEqual(self.end(), 0)

    def test_too_small_window_waits_without_losing_keys(self):
        self.start(rows=20, cols=70)
        text = self.session.wait_for(lambda rows: rows[0].startswith("garland needs"))
        self.assertEqual(text[0].rstrip(),
                         "garland needs a terminal of at least 80 x 25 (now 70 x 20)")
        self.session.send_keys("a")
        time.sleep(0.3)
        self.session.resize(25, 80)
        self.session.wait_for(lambda rows: rows[0].startswith("probe 25 rows"))
        self.assertEqual(self.wait_for_keys(1), [(1, 97)])
        # 43 rows on a 25-row window: the notice names the new size; a taller
        # window brings the 43-row screen, drawn from the top-left corner.
        self.session.send_keys("g")
        text = self.session.wait_for(lambda rows: rows[0].startswith("garland needs"))
        self.assertIn("80 x 43 (now 80 x 25)", text[0])
        self.session.resize(50, 90)
        text = self.session.wait_stable(until=lambda rows: rows[0].startswith("probe 43 rows"))
        self.assertEqual(text[42][79], "Z")
        self.assertEqual(text[43].strip(), "", "nothing below the screen")
        self.assertEqual(text[0][80:].strip(), "", "nothing beside it")
        self.assertEqual(self.end(), 0)

    def test_terminate_signal_restores_the_terminal(self):
        self.start()
        self.session.wait_for(lambda rows: rows[0].startswith("probe 25 rows"))
        output = os.path.join(self.scratch.name, "output")
        self.session.record_output(output)
        self.session.send_keys("c")  # a visible, shaped cursor to be put back
        self.session.wait_for(lambda _: self.session.pane_format("#{cursor_flag}") == "1")
        os.kill(self.session.program_pid(), signal.SIGTERM)
        self.assertEqual(self.session.exit_status(), 128 + signal.SIGTERM)
        with open(output, "rb") as f:
            tail = f.read()[-80:]
        for part in (b"\x1b[?1l\x1b>", b"\x1b[?25h", b"\x1b[2 q", b"\x1b[?1049l"):
            self.assertIn(part, tail, "keypad off, cursor on in its shape, normal screen")
        rows = self.session.capture_text()
        self.assertEqual([r for r in rows if r.strip() and not r.startswith("Pane is dead")], [])


if __name__ == "__main__":
    unittest.main()
