"""The terminal layer with TERM=linux and no locale in the environment, as a
service on a virtual console starts it.

On a pty, a model of the Linux console's decoding reads back every byte
terminal_probe wrote, from ncurses' own set-up strings on: the console is
told to read UTF-8; glyphs, the sixteen colours (bright ones in bold),
blinking and the bottom-right cell come out as on any other terminal; typed
Cyrillic in UTF-8 still arrives as CP866.

On a real virtual console (root, and a kernel with one: one of the last,
never shown, consoles, /dev/tty63 down to /dev/tty40, the first that no
other program holds), the console's own screen memory is read back
through its vcsa and vcsu devices: every cell's character and text-mode
attribute byte (bright foreground in bit 3, blink in bit 7) are those of the
probe's screen, also when the console was set up for an 8-bit character
set, which it is in again after the end.

A pty and the console rather than tmux: tmux would decode the program's
output and encode it again for its own terminal type, so what it shows says
little about the bytes a console gets."""

import os
import pty
import select
import signal
import stat
import struct
import tempfile
import time
import unittest

import ctypes
import errno
import fcntl
import subprocess
import termios

from test_platform_terminal import GLYPHS

PROBE = os.environ.get("GARLAND_PROBE", "")
TIME_LIMIT = 20.0

# The console's fonts draw these under other code points and have no figure
# space; ♂ and ♀, of no width on the console, go to their font positions, or
# are question marks where the font's map cannot be read (a pty).
CONSOLE_GLYPHS = GLYPHS.replace("►", "▶").replace("◄", "◀").replace("\u2007", " ")
PTY_GLYPHS = CONSOLE_GLYPHS.replace("♂", "?").replace("♀", "?")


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
        self.assertEqual("".join(console.text(r)[:64] for r in range(5, 9)), PTY_GLYPHS)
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

# The consoles the real-console test may run on, never made the visible one:
# the first of them that no other program holds.
CONSOLE_NUMBERS = range(63, 39, -1)
KDGKBMODE, KDSKBMODE, K_XLATE, K_UNICODE = 0x4B44, 0x4B45, 0x01, 0x03
VT_DISALLOCATE, GIO_UNIMAP = 0x5608, 0x4B66


class UnimapDesc(ctypes.Structure):
    _fields_ = [("entry_ct", ctypes.c_ushort), ("entries", ctypes.POINTER(ctypes.c_ushort))]


def font_positions(fd):
    """The console font's Unicode map: code point -> font position."""
    entries = (ctypes.c_ushort * (2 * 4096))()
    desc = UnimapDesc(4096, ctypes.cast(entries, ctypes.POINTER(ctypes.c_ushort)))
    fcntl.ioctl(fd, GIO_UNIMAP, desc)
    return {entries[2 * i]: entries[2 * i + 1] for i in range(desc.entry_ct)}


def console_glyphs(fd):
    """CONSOLE_GLYPHS with ♂ and ♀ at their positions in the console's font."""
    positions = font_positions(fd)
    return "".join(chr(0xF000 + positions[ord(g)]) if g in "♂♀" else g for g in CONSOLE_GLYPHS)


def probe_cells(glyphs):
    """The probe's 25-row screen as (character, attribute byte) cells."""
    cells = [[("░", 0x30)] * 80 for _ in range(25)]
    cells[0] = [(c, 0x0B) for c in "probe 25 rows".ljust(80)]
    for colour in range(16):
        attribute = colour | (colour % 8) << 4 | (0x80 if colour == 5 else 0)
        cells[2][colour * 3:colour * 3 + 2] = [("A", attribute), ("B", attribute)]
    for i, glyph in enumerate(glyphs):
        cells[4 + i // 64][i % 64] = (glyph, 0x07)
    cells[24][79] = ("Z", 0x1F)
    return cells


def held_by_others(number):
    """Whether a process other than this one has /dev/ttyNUMBER open."""
    device = os.stat("/dev/tty%d" % number).st_rdev
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            fds = os.listdir("/proc/%s/fd" % pid)
        except OSError:
            continue  # gone, or not ours to look into
        for fd in fds:
            try:
                info = os.stat("/proc/%s/fd/%s" % (pid, fd))
            except OSError:
                continue
            if info.st_rdev == device and stat.S_ISCHR(info.st_mode):
                return True
    return False


def take_console():
    """(number, descriptor) of a free virtual console, locked against the
    other runs of this suite and held by no other program; or (None, reason).
    The lock is taken before the look at the holders, so two runs never take
    the same console; a program that takes it after the look is not kept
    out, but a console that nothing showed in use is, in practice, free."""
    if os.geteuid() != 0:
        return None, "needs root to open a virtual console and its screen memory"
    reason = "no virtual console /dev/tty%d..%d" % (CONSOLE_NUMBERS[0], CONSOLE_NUMBERS[-1])
    for number in CONSOLE_NUMBERS:
        path = "/dev/tty%d" % number
        if not os.path.exists(path):
            continue
        try:
            fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        except OSError as e:
            reason = "cannot open %s: %s" % (path, e)
            continue
        try:
            fcntl.ioctl(fd, KDGKBMODE, bytearray(4))
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            os.close(fd)
            reason = "%s is no virtual console, or another run has it" % path
            continue
        if held_by_others(number):
            os.close(fd)
            reason = "every free console is held by another program"
            continue
        return number, fd
    return None, reason


def console_available():
    number, fd = take_console()
    if number is None:
        return False, fd
    os.close(fd)
    return True, ""


CONSOLE_OK, CONSOLE_REASON = console_available()


@unittest.skipUnless(os.access(PROBE, os.X_OK), "GARLAND_PROBE does not name terminal_probe")
@unittest.skipUnless(CONSOLE_OK, CONSOLE_REASON)
class RealConsoleTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory(prefix="garland-vt-")
        # The screen memory of the console, through device nodes of the test's own.
        self.vcsa = os.path.join(self.scratch.name, "vcsa")
        self.vcsu = os.path.join(self.scratch.name, "vcsu")
        # One test on a console at a time, whichever build runs it, and
        # none on a console another program holds.
        deadline = time.monotonic() + 30
        self.number, self.tty = take_console()
        while self.number is None and time.monotonic() < deadline:
            time.sleep(0.2)
            self.number, self.tty = take_console()
        if self.number is None:
            self.scratch.cleanup()
            self.skipTest(self.tty)
        os.mknod(self.vcsa, 0o600 | 0o020000, os.makedev(7, 128 + self.number))
        os.mknod(self.vcsu, 0o600 | 0o020000, os.makedev(7, 64 + self.number))
        self.mode = bytearray(4)
        fcntl.ioctl(self.tty, KDGKBMODE, self.mode)
        self.probe = None

    def tearDown(self):
        if self.probe is not None and self.probe.poll() is None:
            self.probe.kill()
            self.probe.wait()
        # The console as it was: its keyboard mode, UTF-8, cleared, and given back.
        fcntl.ioctl(self.tty, KDSKBMODE, struct.unpack("i", self.mode)[0])
        os.write(self.tty, b"\x1b%G\x1b[m\x1b[H\x1b[J")
        os.close(self.tty)
        try:
            with open("/dev/tty0", "wb") as console:
                fcntl.ioctl(console, VT_DISALLOCATE, self.number)
        except OSError:
            pass  # still open somewhere: it stays allocated, unseen
        self.scratch.cleanup()

    def screen(self):
        """The console's cells as (character, attribute byte), row by row;
        None while the console reads an 8-bit set (it then keeps no
        Unicode screen)."""
        with open(self.vcsa, "rb") as f:
            memory = f.read()
        try:
            with open(self.vcsu, "rb") as f:
                characters = f.read()
        except OSError as e:
            if e.errno == errno.ENODATA:
                return None
            raise
        rows, cols = memory[0], memory[1]
        attributes = memory[4 + 1::2]
        chars = [chr(c) for c in struct.unpack("%dI" % (rows * cols), characters[:rows * cols * 4])]
        return [[(chars[r * cols + c], attributes[r * cols + c]) for c in range(cols)]
                for r in range(rows)]

    def start_probe(self):
        self.probe = subprocess.Popen(
            [PROBE, os.path.join(self.scratch.name, "keys.log")],
            stdin=self.tty, stdout=self.tty, stderr=subprocess.DEVNULL,
            env={"TERM": "linux", "PATH": "/usr/bin:/bin"}, start_new_session=True)
        expected = probe_cells(console_glyphs(self.tty))
        deadline = time.monotonic() + TIME_LIMIT
        while self.screen() is None and time.monotonic() < deadline:
            time.sleep(0.01)
        # The console keeps its Unicode copy of the screen from the first
        # read in UTF-8 on, filled before that from the glyphs' font
        # positions: a resize has the probe draw every cell again into it.
        self.probe.send_signal(signal.SIGWINCH)
        while self.screen() != expected and time.monotonic() < deadline:
            time.sleep(0.05)
        return expected

    def end_probe(self):
        self.probe.terminate()
        self.assertEqual(self.probe.wait(TIME_LIMIT), -15)
        self.probe = None

    def test_every_cell_on_a_utf8_console(self):
        fcntl.ioctl(self.tty, KDSKBMODE, K_UNICODE)
        os.write(self.tty, b"\x1b%G")
        expected = self.start_probe()
        shown = self.screen()
        self.assertIsNotNone(shown, "the console reads UTF-8")
        self.assertEqual(len(shown), 25, "a console of 25 rows")
        for row in range(25):
            self.assertEqual(shown[row], expected[row], "row %d" % (row + 1))
        self.end_probe()
        self.assertIsNotNone(self.screen(), "the console still reads UTF-8 after the end")

    def test_an_eight_bit_console_reads_utf8_while_the_probe_runs(self):
        # As setupcon leaves a console for an 8-bit charmap.
        fcntl.ioctl(self.tty, KDSKBMODE, K_XLATE)
        os.write(self.tty, b"\x1b%@")
        expected = self.start_probe()
        shown = self.screen()
        self.assertIsNotNone(shown, "the console reads UTF-8")
        for row in range(25):
            self.assertEqual(shown[row], expected[row], "row %d" % (row + 1))
        self.end_probe()
        self.assertIsNone(self.screen(), "the console reads its 8-bit set again")


if __name__ == "__main__":
    unittest.main()
