"""Shared pieces of the end-to-end suites: a scratch directory with its own data
files, the program started in tmux with the stand-in parallel port, the port
log, the lamp bytes a show should write, waits that ignore the ticking clock
box, and a copy of the program for runs as another user.

Every wait is on a condition, with a time limit that a loaded machine keeps
to (TIME_LIMIT); one that runs out fails with the screen, the program's
standard error and its exit status, when there are any.

Environment (set by CTest): GARLAND_BIN (the program), GARLAND_FAKE_PARPORT
(libfake_parport.so, optional), GARLAND_DEMO_DIR (the bundled data files).
"""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import tmux_harness
from tmux_harness import TIME_LIMIT

# The bundled show: 112 digits, fragments 0 to 27; fragment 0 is the delay 2090.
BASE_SHOW = ("20901000010000100001100001000010000110000100001000012100"
             "10001100111011111110110010000001001101111111011100110001")
# Speed 3, multiplier 1: a default pause of 300 steps, a few milliseconds.
FAST_SETTINGS = b"1003\r\n"
TIMES = b"".join(b'%d,%d,"entry %d"\r\n' % (k, k * 10, k) for k in range(1, 9))

TITLE = " Светоплясоввертушка"
MAIN_FRAME_LABEL = "┤ Основная  работа ├"
EDITOR_HEADER = " Редактор фрагментов гирлянды "
LAMP_ON, LAMP_OFF = "█", "■"
# The size notice's second line in the editor: the keys that work there.
EDITOR_NOTICE_KEYS = "Esc or Q: back to the main screen"

# The clock box (rows 3-6, columns 58-73) changes every second on its own.
_CLOCK_ROWS = (4, 5)
_CLOCK_COLUMNS = slice(57, 73)

# An operator without privileges, as root becomes one.
OPERATOR = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]


def can_become_an_operator():
    return os.geteuid() == 0 and shutil.which("setpriv") is not None


# What a run without the port stand-in says on standard error of the real
# ports it cannot have (and would say again of one that comes back).
_PORT_LINE = re.compile(r"^garland: LPT[123] \(/dev/parport[012]\) .*\n", re.MULTILINE)


def without_port_lines(errors):
    """Standard error without the lines about the lamp ports."""
    return _PORT_LINE.sub("", errors)


def fragments(show):
    """The entries one cycle of the player visits: every four characters, then the
    0-3 characters left over (empty when the length is a multiple of 4)."""
    whole = len(show) // 4
    return [show[4 * k:4 * k + 4] for k in range(whole)] + [show[4 * whole:]]


def _leading_number(text):
    digits = ""
    for ch in text:
        if not ch.isdigit():
            break
        digits += ch
    return int(digits) if digits else 0


def lamp_bytes(show):
    """The port bytes of one cycle of a show made of digits: one per lamp fragment,
    lamp k (the k-th digit) weighing 2**(k-1); delay fragments write nothing."""
    out = []
    for entry in fragments(show):
        if _leading_number(entry) > 2000:
            continue
        out.append(sum(int(d) << k for k, d in enumerate(entry) if d.isdigit()))
    return out


def find_run(sequence, run):
    """The first index at which `run` occurs in `sequence`, -1 when it does not."""
    for i in range(len(sequence) - len(run) + 1):
        if sequence[i:i + len(run)] == run:
            return i
    return -1


def without_clock(rows):
    """The screen rows with the clock box's date and time blanked out."""
    out = list(rows)
    for r in _CLOCK_ROWS:
        if r - 1 < len(out):
            line = out[r - 1].ljust(80)
            out[r - 1] = line[:_CLOCK_COLUMNS.start] + " " * 16 + line[_CLOCK_COLUMNS.stop:]
    return out


def poll(condition, timeout, what, interval=0.05):
    """Waits until condition() returns a true value and gives it back; raises
    TimeoutError naming `what` when `timeout` seconds have passed."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError("timed out waiting for " + what)
        time.sleep(interval)


@unittest.skipUnless(tmux_harness.tmux_available(), "tmux is not installed")
class GarlandCase(unittest.TestCase):
    """One program run per test, in its own scratch directory and tmux server."""

    def setUp(self):
        self.binary = os.environ.get("GARLAND_BIN")
        if not self.binary or not os.access(self.binary, os.X_OK):
            self.skipTest("GARLAND_BIN does not name the program")
        self.fake_port = os.environ.get("GARLAND_FAKE_PARPORT", "")
        self.session = tmux_harness.Session()
        self.errors_file = None
        self._directories = []
        self.addCleanup(self._clean_up)
        self._new_directory()

    def _clean_up(self):
        self.session.kill()
        # A program may go on for a moment after its server has gone and write
        # its port log once more: remove until nothing comes back.
        deadline = time.monotonic() + 5.0
        for directory in self._directories:
            while True:
                shutil.rmtree(directory, ignore_errors=True)
                if not os.path.exists(directory) or time.monotonic() > deadline:
                    break
                time.sleep(0.1)

    def _new_directory(self):
        self.dir = tempfile.mkdtemp(prefix="garland-e2e-")
        self._directories.append(self.dir)
        self.log_path = os.path.join(self.dir, "port.log")
        self.write_data(BASE_SHOW.encode("ascii") + b"\r\n", FAST_SETTINGS, TIMES)

    def fresh_run(self):
        """A new tmux server and a new scratch directory for a further run in the
        same test. The program of the run before may take a moment to end after
        its server is gone: it keeps the old directory and port log to itself."""
        self.session.kill()
        self.session = tmux_harness.Session()
        self._new_directory()

    # --- data files -------------------------------------------------------
    def path(self, name):
        return os.path.join(self.dir, name)

    def write_data(self, show=None, settings=None, times=None):
        for name, content in (("data_1.qz4", show), ("speed.qz4", settings),
                              ("times.qz4", times)):
            if content is not None:
                with open(self.path(name), "wb") as f:
                    f.write(content)

    def read_file(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    # --- starting ---------------------------------------------------------
    def environment(self, extra=None):
        env = {}
        if self.fake_port:
            env["LD_PRELOAD"] = self.fake_port
            env["GARLAND_FAKE_PARPORT_LOG"] = self.log_path
        env.update(extra or {})
        return env

    def need_fake_port(self):
        if not self.fake_port:
            self.skipTest("the fake_parport library was not built")

    def copy_for_operators(self):
        """From now on the program, the OLA module beside it and the port
        stand-in are copies in a directory of their own that every user may
        read, so that a run as another user can start the program, find its
        module and have the stand-in preloaded even where the build tree is
        private (a checkout under /root or in a mkdtemp directory). The data
        files are the scratch directory's, under the temporary directory
        already. The copies go at the end of the test. Skips when the
        operator cannot reach them (a temporary directory of one's own)."""
        home = tempfile.mkdtemp(prefix="garland-e2e-build-")
        self.addCleanup(shutil.rmtree, home, True)
        os.chmod(home, 0o755)

        def place(source):
            copy = os.path.join(home, os.path.basename(source))
            shutil.copyfile(source, copy)
            os.chmod(copy, 0o755)
            return copy

        module = os.path.join(os.path.dirname(self.binary), "garland-ola")
        if os.path.exists(module):
            place(module)
        self.binary = place(self.binary)
        if self.fake_port:
            self.fake_port = place(self.fake_port)
        if can_become_an_operator():
            check = 'test -x "$0" && test -r "$1"'
            reach = subprocess.run(OPERATOR + ["sh", "-c", check, self.binary,
                                               self.fake_port or self.binary],
                                   stdin=subprocess.DEVNULL, capture_output=True,
                                   timeout=TIME_LIMIT)
            if reach.returncode != 0:
                self.skipTest("the operator (nobody) cannot reach %s" % home)

    def start(self, rows=25, cols=80, env=None, command=None, stderr=None):
        """Starts the program (or `command`) in a window of exactly cols x rows;
        with `stderr`, its standard error goes to that file instead of the pane
        (and a wait that fails shows what it holds)."""
        command = command or [self.binary]
        self.errors_file = stderr
        if stderr:
            command = ["sh", "-c", 'exec "$@" 2>>"$0"', stderr] + list(command)
        self.session.start(command, cwd=self.dir, rows=rows, cols=cols,
                           env=self.environment(env))

    def start_main_screen(self, rows=25, env=None):
        self.start(rows=rows, env=env)
        return self.wait_screen(lambda t: t[0].startswith(TITLE) and MAIN_FRAME_LABEL in t[2],
                                "the main screen")

    # --- the screen -------------------------------------------------------
    def screen(self):
        return self.session.capture_text()

    def cells(self):
        return self.session.capture_cells()

    # --- waiting --------------------------------------------------------
    def situation(self, rows=None):
        """What a failed wait shows: the screen (`rows`, else captured now),
        the program's exit status once it has ended, and its standard error
        when it goes to a file."""
        if rows is None:
            try:
                rows = self.screen()
            except (RuntimeError, subprocess.SubprocessError) as e:
                rows = ["(no screen: %s)" % e]
        parts = ["the screen:\n" + "\n".join(rows)]
        status = self.session.noted_status()
        if status is not None:
            parts.append("the program ended with status %d" % status)
        if self.errors_file:
            try:
                with open(self.errors_file, encoding="utf-8", errors="replace") as f:
                    errors = f.read()
            except OSError as e:
                errors = "(not readable: %s)" % e
            parts.append("its standard error (%s):\n%s" % (self.errors_file,
                                                            errors or "(empty)"))
        return "\n".join(parts)

    def wait_until(self, condition, what, timeout=TIME_LIMIT, interval=0.05):
        """Waits until condition() returns a true value and gives it back; fails
        with the situation when `timeout` seconds have passed."""
        try:
            return poll(condition, timeout, what, interval)
        except TimeoutError:
            self.fail("timed out waiting for %s; %s" % (what, self.situation()))

    def wait_screen(self, predicate, what, timeout=TIME_LIMIT):
        """Waits until predicate(text rows) holds; the rows are 0-based."""
        last = []

        def check():
            last[:] = self.screen()
            return last if predicate(last) else None

        try:
            return poll(check, timeout, what)
        except TimeoutError:
            self.fail("timed out waiting for %s; %s" % (what, self.situation(last)))

    def wait_settled(self, predicate, what, timeout=TIME_LIMIT):
        """Waits until predicate(text rows) holds on a screen that has stopped
        changing (a screen arrives at the terminal in pieces); returns the rows."""
        deadline = time.monotonic() + timeout
        while True:
            self.wait_screen(predicate, what, max(deadline - time.monotonic(), 0.1))
            rows = self.settle(timeout=max(deadline - time.monotonic(), 1.0))
            if predicate(rows):
                return rows
            if time.monotonic() > deadline:
                self.fail("timed out waiting for %s; %s" % (what, self.situation(rows)))

    def settle(self, ms=400, timeout=TIME_LIMIT):
        """Waits until everything but the clock stays unchanged for `ms` ms."""
        deadline = time.monotonic() + timeout
        last, since = None, time.monotonic()
        while True:
            rows = self.screen()
            now = time.monotonic()
            masked = without_clock(rows)
            if masked != last:
                last, since = masked, now
            elif now - since >= ms / 1000.0:
                return rows
            if now > deadline:
                self.fail("the screen did not settle; " + self.situation(rows))
            time.sleep(0.04)

    def fragment_number(self, rows=None):
        """The number behind "Фрагмент  - " on row 10 (None when it is blank)."""
        text = (rows or self.screen())[9][21:25].strip()
        return int(text) if text.lstrip("-").isdigit() else None

    def lamp_strip(self, rows=None):
        return (rows or self.screen())[7][9:25]

    # --- the port log -----------------------------------------------------
    def port_log(self):
        """[(port, byte)] in the order written; empty before the first write."""
        try:
            with open(self.log_path) as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return []
        out = []
        for line in lines:
            parts = line.split()
            if len(parts) == 3:
                out.append((int(parts[0]), int(parts[1])))
        return out

    def port_times(self):
        """[(port, byte, seconds)] with the monotonic time of each write."""
        try:
            with open(self.log_path) as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return []
        return [(int(p), int(b), int(t) / 1e9) for p, b, t in
                (line.split() for line in lines if len(line.split()) == 3)]

    def wait_port_writes(self, count, what="port writes", timeout=TIME_LIMIT):
        """Waits until the log holds at least `count` writes; returns the log."""
        seen = [0]

        def enough():
            log = self.port_log()
            seen[0] = len(log)
            return log if len(log) >= count else None

        try:
            return poll(enough, timeout, what)
        except TimeoutError:
            self.fail("timed out waiting for %s (%d of %d writes in the log); %s"
                      % (what, seen[0], count, self.situation()))

    # --- show control -----------------------------------------------------
    def wait_idle(self):
        """Waits until the show has stopped: no port writes and a still screen."""
        previous = -1
        for _ in range(100):
            rows = self.settle(ms=400)
            now = len(self.port_log())
            if now == previous:
                return rows
            previous = now
        self.fail("the show did not stop; " + self.situation())

    def stop_show(self):
        """SPACE while a show plays; returns the idle screen."""
        self.session.send_keys("Space")
        return self.wait_idle()

    def wait_show_running(self, since, timeout=TIME_LIMIT):
        """Waits until at least three more bytes than `since` reached the port."""
        return self.wait_port_writes(since + 3, "the show to write to the port", timeout)


class ShellCase(GarlandCase):
    """Runs the program from a shell in the pane, so that what the shell sees
    afterwards (exit status, terminal modes, a working prompt) can be read."""

    PROMPT = "READY> "

    def start_in_shell(self, rows=25, env=None):
        script = self.path("run.sh")
        with open(script, "w") as f:
            f.write(
                "ulimit -c 0\n"
                # The inner shell notes its pid and becomes the program.
                "sh -c 'echo $$ > garland.pid; exec \"$0\"' \"$GARLAND_BIN\"\n"
                "status=$?\n"
                "echo \"EXIT=$status\"\n"
                "echo \"MODES=$(stty -a | tr ' ;' '\\n\\n' |"
                " grep -xE -- '-?(echo|icanon|isig|icrnl)' | tr '\\n' ' ')\"\n"
                "PS1='%s' exec sh -i\n" % self.PROMPT)
        extra = {"GARLAND_BIN": self.binary}
        extra.update(env or {})
        self.start(rows=rows, env=extra, command=["sh", script])

    def start_main_screen_in_shell(self, rows=25, env=None):
        self.start_in_shell(rows=rows, env=env)
        return self.wait_screen(lambda t: t[0].startswith(TITLE) and MAIN_FRAME_LABEL in t[2],
                                "the main screen")

    def start_main_screen_as_a_job(self, rows=25, env=None):
        """Starts an interactive shell in the pane, which has job control, and the
        program from it as a job of its own; returns the main screen."""
        extra = {"GARLAND_BIN": self.binary, "PS1": self.PROMPT, "ENV": None}
        extra.update(env or {})
        self.start(rows=rows, env=extra, command=["sh", "-i"])
        self.wait_shell()
        # The inner shell notes its pid and becomes the program.
        self.session.send_literal("sh -c 'echo $$ > garland.pid; exec \"$0\"' \"$GARLAND_BIN\"")
        self.session.send_keys("Enter")
        return self.wait_screen(lambda t: t[0].startswith(TITLE) and MAIN_FRAME_LABEL in t[2],
                                "the main screen")

    def garland_pid(self):
        def read():
            try:
                with open(self.path("garland.pid")) as f:
                    text = f.read().strip()
            except FileNotFoundError:
                return None
            return int(text) if text else None

        return self.wait_until(read, "the program's pid")

    def pane_flag(self, name):
        return self.session.tmux("display-message", "-p", "-t", "app", "#{%s}" % name).strip()

    def wait_shell(self):
        """Waits for the shell's prompt after the program; returns the screen."""
        return self.wait_screen(lambda t: any(r.startswith(self.PROMPT) for r in t),
                                "the shell prompt after the program")

    def noted(self, rows, key):
        for r in rows:
            if r.startswith(key + "="):
                return r[len(key) + 1:].strip()
        self.fail("%s= not shown:\n%s" % (key, "\n".join(rows)))

    def assert_terminal_restored(self, expected_status):
        """The program has ended with `expected_status`, the terminal is back in
        its ordinary modes, and the shell after it reads and runs a command."""
        rows = self.wait_shell()
        self.assertEqual(self.noted(rows, "EXIT"), str(expected_status), "\n".join(rows))
        self.assertEqual(sorted(self.noted(rows, "MODES").split()),
                         ["echo", "icanon", "icrnl", "isig"], "\n".join(rows))
        self.assertEqual(self.pane_flag("cursor_flag"), "1", "the cursor is hidden")
        self.assertEqual(self.pane_flag("alternate_on"), "0", "still on the alternate screen")
        self.assertEqual(self.pane_flag("keypad_cursor_flag"), "0", "cursor keys left in app mode")
        self.assertEqual(self.pane_flag("keypad_flag"), "0", "keypad left in application mode")
        # Nothing of the program's screen remains on the normal screen.
        self.assertFalse(any(TITLE.strip() in r or "░░░░" in r for r in rows), "\n".join(rows))
        # The shell echoes what is typed and runs it.
        self.session.send_literal("echo shell$((40+2))")
        self.session.send_keys("Enter")
        self.wait_screen(lambda t: any(r.rstrip() == self.PROMPT + "echo shell$((40+2))"
                                       for r in t) and any(r.rstrip() == "shell42" for r in t),
                         "the typed command echoed and run")


SIGNALS = (("SIGTERM", signal.SIGTERM), ("SIGHUP", signal.SIGHUP), ("SIGINT", signal.SIGINT),
           ("SIGSEGV", signal.SIGSEGV))
