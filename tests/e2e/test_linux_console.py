"""The terminal layer with TERM=linux and no locale in the environment, as a
service on a virtual console starts it: terminal_probe runs on a pty, and a
model of the Linux console's decoding reads back every byte it wrote, from
ncurses' own set-up strings on. The console is told to read UTF-8; glyphs, the sixteen colours (bright ones in
bold), blinking and the bottom-right cell come out as on any other terminal;
typed Cyrillic in UTF-8 still arrives as CP866.

The pty rather than tmux: tmux would decode the program's output and encode
it again for its own terminal type, so what it shows says little about the
bytes a console gets."""

import os
import pty
import select
import struct
import tempfile
import time
import unittest

import fcntl
import termios

from test_platform_terminal import GLYPHS

PROBE = os.environ.get("GARLAND_PROBE", "")
TIME_LIMIT = 20.0

# The console's fonts draw these under other code points, and have no figure space.
CONSOLE_GLYPHS = GLYPHS.replace("►", "▶").replace("◄", "◀").replace("\u2007", " ")


def text_mode(ansi):
    """The text-mode colour (blue in bit 0) of an ANSI colour index 0-15."""
    return (ansi & 8) | ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2)


class ConsoleModel:
    """The Linux console's decoding of the sequences its terminfo entry has:
    SGR 0, 1, 5, 30-37, 39, 40-47, 49 (bold makes the foreground bright),
    cursor moves, erasing in the background in force, the deferred wrap. It
    starts as a console set up for an 8-bit character set: text beyond
    ASCII is a fault until ESC % G has made it read UTF-8."""

    def __init__(self, rows=25, cols=80):
        self.rows, self.cols = rows, cols
        self.cells = [[(" ", 7, 0, False)] * cols for _ in range(rows)]
        self.row = self.col = 1
        self.fg, self.bg, self.bold, self.blink = 7, 0, False, False
        self.utf8 = False
        self.faults = []

    def feed(self, data):
        text = data.decode("utf-8", errors="replace")
        i = 0
        while i < len(text):
            c = text[i]
            if c == "\x1b":
                i = self.escape(text, i + 1)
                continue
            i += 1
            if c == "\x0e":
                self.fault("Shift Out: the graphics set")
            elif c in "\x0f\x07":
                pass
            elif c == "\r":
                self.col = 1
            elif c == "\n":
                if self.row == self.rows:
                    self.fault("a line feed scrolls")
                self.row = min(self.row + 1, self.rows)
            elif ord(c) < 0x20:
                self.fault("control %d" % ord(c))
            else:
                self.put(c)

    def fault(self, what):
        if len(self.faults) < 10:
            self.faults.append(what)

    def put(self, c):
        if ord(c) > 0x7E and not self.utf8:
            self.fault("%r while the console reads its 8-bit set" % c)
        if self.col > self.cols:
            if self.row == self.rows:
                self.fault("the last row wraps")
            self.col = 1
            self.row = min(self.row + 1, self.rows)
        fg = self.fg + 8 if self.bold and self.fg < 8 else self.fg
        self.cells[self.row - 1][self.col - 1] = (c, text_mode(fg), text_mode(self.bg), self.blink)
        self.col += 1

    def escape(self, text, i):
        if i >= len(text):
            return i
        c = text[i]
        if c in "()":
            return i + 2
        if c == "%":
            self.utf8 = text[i + 1:i + 2] == "G"
            return i + 2
        if c in "=>":
            return i + 1
        if c != "[":
            self.fault("ESC " + c)
            return i + 1
        i += 1
        private = i < len(text) and text[i] == "?"
        if private:
            i += 1
        start = i
        while i < len(text) and (text[i].isdigit() or text[i] == ";"):
            i += 1
        if i >= len(text):
            return i
        params = [int(p) if p else 0 for p in text[start:i].split(";")]
        final = text[i]
        if not private:
            self.control(final, params)
        return i + 1

    def control(self, final, p):
        def arg(k, default):
            return p[k] if k < len(p) and p[k] else default

        if final == "H":
            self.row, self.col = min(arg(0, 1), self.rows), min(arg(1, 1), self.cols)
        elif final == "C":
            self.col = min(self.col + arg(0, 1), self.cols)
        elif final == "J":
            for r in range(self.row, self.rows + 1):
                for c in range(self.col if r == self.row else 1, self.cols + 1):
                    self.cells[r - 1][c - 1] = (" ", 7, text_mode(self.bg), False)
        elif final == "m":
            for n in p:
                if n == 0:
                    self.fg, self.bg, self.bold, self.blink = 7, 0, False, False
                elif n == 1:
                    self.bold = True
                elif n == 5:
                    self.blink = True
                elif 30 <= n <= 37:
                    self.fg = n - 30
                elif n == 39:
                    self.fg = 7
                elif 40 <= n <= 47:
                    self.bg = n - 40
                elif n == 49:
                    self.bg = 0
                else:
                    self.fault("SGR %d" % n)
        elif final in "rhlt":
            pass
        else:
            self.fault("CSI " + final)

    def text(self, row):
        return "".join(cell[0] for cell in self.cells[row - 1])


@unittest.skipUnless(os.access(PROBE, os.X_OK), "GARLAND_PROBE does not name terminal_probe")
class LinuxConsoleTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory(prefix="garland-console-")
        self.keylog = os.path.join(self.scratch.name, "keys.log")
        self.output = b""
        size = struct.pack("HHHH", 25, 80, 0, 0)
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, size)
            # What a service on a virtual console gets: TERM=linux, no locale at all.
            os.execve(PROBE, [PROBE, self.keylog], {"TERM": "linux", "PATH": "/usr/bin:/bin"})
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, size)

    def tearDown(self):
        if self.pid:
            try:
                os.kill(self.pid, 9)
                os.waitpid(self.pid, 0)
            except (ProcessLookupError, ChildProcessError):
                pass
        os.close(self.fd)
        self.scratch.cleanup()

    def wait_for(self, done):
        """Reads the probe's output until done() holds, the probe has closed
        the pty, or the time limit has passed."""
        deadline = time.monotonic() + TIME_LIMIT
        while not done() and time.monotonic() < deadline:
            ready, _, _ = select.select([self.fd], [], [], 0.05)
            if ready:
                try:
                    self.output += os.read(self.fd, 65536)
                except OSError:  # the probe has ended
                    return

    def screen(self):
        console = ConsoleModel()
        console.feed(self.output)
        return console

    def keys_read(self):
        if not os.path.exists(self.keylog):
            return []
        with open(self.keylog) as f:
            return [tuple(int(x) for x in line.split()) for line in f if line.strip()]

    def test_screen_keys_and_end_on_the_console(self):
        self.wait_for(lambda: self.screen().cells[24][79][0] == "Z")
        console = self.screen()
        self.assertEqual(console.faults, [])
        self.assertTrue(console.text(1).startswith("probe 25 rows"), console.text(1))
        self.assertEqual(console.cells[0][0][1:], (11, 0, False), "bright cyan is bold cyan")
        self.assertEqual("".join(console.text(r)[:64] for r in range(5, 9)), CONSOLE_GLYPHS)
        for colour in range(16):
            self.assertEqual(console.cells[2][colour * 3],
                             ("A", colour, colour % 8, colour == 5), colour)
        self.assertEqual(console.cells[24][79], ("Z", 15, 1, False))

        # Typed in UTF-8 with no locale set: Ж and ё arrive as their CP866 codes.
        os.write(self.fd, "Жё".encode("utf-8"))
        self.wait_for(lambda: len(self.keys_read()) >= 2)
        self.assertEqual(self.keys_read(), [(1, 0x86), (1, 0xF1)])

        # Esc, then Enter once the probe has read it: the two together would read as one key.
        os.write(self.fd, b"\x1b")
        self.wait_for(lambda: len(self.keys_read()) >= 3)
        os.write(self.fd, b"\r")
        self.wait_for(lambda: False)
        _, status = os.waitpid(self.pid, 0)
        self.pid = 0
        self.assertEqual(os.waitstatus_to_exitcode(status), 0)
        console = self.screen()
        self.assertEqual(console.faults, [])
        # A pty has no keyboard mode of a console: nothing switches it back
        # to an 8-bit set at the end.
        self.assertTrue(console.utf8)

if __name__ == "__main__":
    unittest.main()
