"""Runs a full-screen program in a private, detached tmux server and reads its screen back.

Each Session owns its own tmux server (socket name garland-e2e-<pid>-<n>, no user
configuration), one window of an exact size and one pane whose last screen stays
readable after the program ends (remain-on-exit).  capture_cells() turns the
pane's SGR escapes back into text-mode colour numbers 0-15.
"""

import itertools
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

# The 256-colour palette entries the terminal uses for the text-mode colours 0-15.
PALETTE = (16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231)
_FROM_PALETTE = {entry: colour for colour, entry in enumerate(PALETTE)}
# ANSI colour index (red in bit 0) -> text-mode colour (blue in bit 0).
_FROM_ANSI = tuple((i & 8) | ((i & 1) << 2) | (i & 2) | ((i & 4) >> 2) for i in range(16))

_counter = itertools.count()

# The seconds a wait allows for what a program does at once on an idle
# machine: time enough on a loaded one, where a step can take seconds.
TIME_LIMIT = 30.0

# Runs the program in the pane and notes its exit status in a file: the tmux
# server here does not always notice at once that a pane's process has ended.
# (A shell would do, but it writes "Terminated" into the pane after a signal.)
_WRAPPER = r"""
import json, os, subprocess, sys
status_file, cwd, changes, cmd = sys.argv[1], sys.argv[2], json.loads(sys.argv[3]), sys.argv[4:]
environment = dict(os.environ)
for name, value in changes.items():
    if value is None:
        environment.pop(name, None)
    else:
        environment[name] = value
code = subprocess.call(cmd, cwd=cwd, env=environment)
code = 128 - code if code < 0 else code
with open(status_file, "w") as f:
    f.write(str(code))
sys.exit(code)
"""


def tmux_available():
    return shutil.which("tmux") is not None


def terminal_colour(index):
    """The text-mode colour of a terminal colour index (ANSI 0-15 or a palette entry)."""
    if index < 16:
        return _FROM_ANSI[index]
    return _FROM_PALETTE.get(index, -1)


class Cell:
    __slots__ = ("char", "fg", "bg", "bold", "blink")

    def __init__(self, char, fg, bg, bold=False, blink=False):
        self.char, self.fg, self.bg, self.bold, self.blink = char, fg, bg, bold, blink

    def __repr__(self):
        return "Cell(%r, fg=%d, bg=%d%s%s)" % (
            self.char, self.fg, self.bg, ", bold" if self.bold else "", ", blink" if self.blink else "")


class _Pen:
    """The SGR state while a capture is read: None means the terminal's default colour."""

    def __init__(self):
        self.reset()

    def reset(self):
        self.fg = None
        self.bg = None
        self.bold = False
        self.blink = False

    def apply(self, params):
        codes = [int(p) if p else 0 for p in params.split(";")] if params else [0]
        i = 0
        while i < len(codes):
            code = codes[i]
            if code == 0:
                self.reset()
            elif code == 1:
                self.bold = True
            elif code == 22:
                self.bold = False
            elif code == 5:
                self.blink = True
            elif code == 25:
                self.blink = False
            elif 30 <= code <= 37:
                self.fg = code - 30
            elif 90 <= code <= 97:
                self.fg = code - 90 + 8
            elif code == 39:
                self.fg = None
            elif 40 <= code <= 47:
                self.bg = code - 40
            elif 100 <= code <= 107:
                self.bg = code - 100 + 8
            elif code == 49:
                self.bg = None
            elif code in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
                if code == 38:
                    self.fg = codes[i + 2]
                else:
                    self.bg = codes[i + 2]
                i += 2
            elif code in (38, 48) and i + 4 < len(codes) and codes[i + 1] == 2:
                i += 4  # direct colour: not used by the program
            i += 1

    def cell(self, char):
        # The terminal's default colours count as light grey on black.
        fg = 7 if self.fg is None else terminal_colour(self.fg)
        bg = 0 if self.bg is None else terminal_colour(self.bg)
        if self.bold and self.fg is not None and self.fg < 8:
            fg |= 8  # bold brightens the eight basic colours
        return Cell(char, fg, bg, self.bold, self.blink)


_SGR = re.compile(r"\x1b\[([0-9;]*)m")
_OTHER_ESCAPE = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|[()][0-9A-Za-z]|.)")


def parse_cells(capture, cols):
    """Rows of Cells from `capture-pane -p -e -N` output; the SGR state carries over lines."""
    pen = _Pen()
    rows = []
    for line in capture.split("\n"):
        row = []
        pos = 0
        while pos < len(line):
            if line[pos] == "\x1b":
                match = _SGR.match(line, pos)
                if match:
                    pen.apply(match.group(1))
                    pos = match.end()
                    continue
                other = _OTHER_ESCAPE.match(line, pos)
                pos = other.end() if other else pos + 1
                continue
            row.append(pen.cell(line[pos]))
            pos += 1
        while len(row) < cols:
            row.append(pen.cell(" "))
        rows.append(row[:cols])
    return rows


class Session:
    """One program in its own tmux server."""

    def __init__(self):
        self.socket = "garland-e2e-%d-%d" % (os.getpid(), next(_counter))
        self.rows = 0
        self.cols = 0
        self.started = False
        self._scratch = tempfile.mkdtemp(prefix="garland-e2e-")
        self._status_file = os.path.join(self._scratch, "status")

    # --- tmux ------------------------------------------------------------
    def tmux(self, *args, check=True):
        result = subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                                capture_output=True, text=True, encoding="utf-8",
                                errors="replace", timeout=20)
        if check and result.returncode != 0:
            raise RuntimeError("tmux %s failed: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def start(self, cmd, cwd=None, rows=25, cols=80, env=None):
        """Starts `cmd` (a list of arguments) in a detached window of exactly cols x rows.
        `env` adds to (a value of None: removes from) the environment."""
        self.rows, self.cols = rows, cols
        environment = {"LANG": "C.UTF-8", "LC_ALL": None, "TERM": "tmux-256color"}
        environment.update(env or {})
        # One invocation, so the options hold before the program can end.
        self.tmux("start-server", ";", "set-option", "-g", "status", "off", ";",
                  "set-option", "-wg", "remain-on-exit", "on", ";",
                  "new-session", "-d", "-s", "app", "-x", str(cols), "-y", str(rows),
                  sys.executable, "-c", _WRAPPER, self._status_file, cwd or os.getcwd(),
                  json.dumps(environment), *cmd)
        self.started = True

    def resize(self, rows, cols):
        self.tmux("resize-window", "-t", "app", "-x", str(cols), "-y", str(rows))
        self.rows, self.cols = rows, cols

    def send_keys(self, *keys):
        """tmux key names: "Enter", "Escape", "Space", "Home", "F1", "C-c" ..."""
        self.tmux("send-keys", "-t", "app", *keys)

    def send_literal(self, text):
        self.tmux("send-keys", "-t", "app", "-l", text)

    def send_hex(self, *hex_bytes):
        self.tmux("send-keys", "-t", "app", "-H", *hex_bytes)

    # --- reading the screen ------------------------------------------------
    def capture_text(self):
        """The pane's rows as text, trailing blanks kept."""
        return self.tmux("capture-pane", "-t", "app", "-p", "-N").split("\n")[: self.rows]

    def capture_cells(self):
        """The pane's rows as lists of Cell(char, fg, bg) in text-mode colour numbers."""
        raw = self.tmux("capture-pane", "-t", "app", "-p", "-e", "-N")
        return parse_cells(raw, self.cols)[: self.rows]

    def wait_stable(self, ms=300, timeout=TIME_LIMIT, until=None):
        """Waits until the screen stays unchanged for `ms` milliseconds (and, if given,
        until(text_rows) holds); returns the text rows."""
        deadline = time.monotonic() + timeout
        last = None
        since = time.monotonic()
        while True:
            text = self.capture_text()
            now = time.monotonic()
            if text != last:
                last, since = text, now
            elif now - since >= ms / 1000.0 and (until is None or until(text)):
                return text
            if now > deadline:
                raise TimeoutError("screen did not settle:\n" + "\n".join(text))
            time.sleep(0.05)

    def wait_for(self, predicate, timeout=TIME_LIMIT):
        """Waits until predicate(text_rows) holds; returns the text rows."""
        deadline = time.monotonic() + timeout
        while True:
            text = self.capture_text()
            if predicate(text):
                return text
            if time.monotonic() > deadline:
                raise TimeoutError("condition not met:\n" + "\n".join(text))
            time.sleep(0.05)

    def pane_dead(self):
        return self.tmux("display-message", "-p", "-t", "app", "#{pane_dead}").strip() == "1"

    def noted_status(self):
        """The exit status once the program has ended, None before; no waiting."""
        try:
            with open(self._status_file) as f:
                text = f.read().strip()
        except FileNotFoundError:
            return None
        return int(text) if text else None

    def exit_status(self, timeout=TIME_LIMIT):
        """The program's exit status once it has ended (None if it is still running
        after `timeout` seconds); 128 + N after signal N."""
        deadline = time.monotonic() + timeout
        while True:
            noted = self.noted_status()
            if noted is not None:
                # The shell can note the status before tmux has read the
                # program's last output: let the screen settle first.
                try:
                    self.wait_stable(ms=300, timeout=5.0)
                except TimeoutError:
                    pass
                return noted
            if self.pane_dead():
                status = self.tmux("display-message", "-p", "-t", "app",
                                   "#{pane_dead_status}").strip()
                if status:
                    return int(status)
            if time.monotonic() > deadline:
                return None
            time.sleep(0.05)

    def pane_pid(self):
        return int(self.tmux("display-message", "-p", "-t", "app", "#{pane_pid}").strip())

    def program_pid(self):
        """The program's process (the pane runs it under a small wrapper)."""
        shell = self.pane_pid()
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % entry) as f:
                    stat = f.read()
            except OSError:
                continue
            # pid (comm) state ppid ...: comm may hold blanks, so split after ")".
            if int(stat.rsplit(")", 1)[1].split()[1]) == shell:
                return int(entry)
        return None

    def pane_format(self, fmt):
        """A tmux format (such as "#{cursor_x}") evaluated for the pane."""
        return self.tmux("display-message", "-p", "-t", "app", fmt).strip()

    def record_output(self, path):
        """From now on every byte the program sends to the terminal is appended to `path`."""
        # exec: no shell stays behind to report "Terminated" when tmux stops the pipe.
        self.tmux("pipe-pane", "-t", "app", "-o", "exec cat >> " + _quote(path))

    def bell_flag(self):
        return self.tmux("display-message", "-p", "-t", "app", "#{window_bell_flag}").strip() == "1"

    def kill(self):
        if self.started:
            self.tmux("kill-server", check=False)
            self.started = False
        shutil.rmtree(self._scratch, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()


def _quote(text):
    return "'" + str(text).replace("'", "'\\''") + "'"
