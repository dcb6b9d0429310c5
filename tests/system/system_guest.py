"""A guest booted under QEMU from a disk of the system test's image: killed
by its PID (a power cut) or powered off from inside; keys on its VGA console
through QEMU's monitor, a command runner on a virtio-serial port, the writes
of its ISA parallel port's data register from QEMU's trace, and tty1's
screen memory.

Environment: GARLAND_SYSTEM_ACCEL (kvm or tcg, instead of the probe).
"""

import base64
import os
import re
import shutil
import signal
import socket
import subprocess
import time

from system_image import die_with_the_test, log, work_dir

TRACE_LINE = re.compile(r"^\d+@(\d+\.\d+):parallel_ioport_write write \[\w+\] addr 0x(\w+) val 0x(\w+)", re.M)


# --- the accelerator ---------------------------------------------------------
def accelerator(base):
    """kvm when a kernel boots under it to its panic within a few seconds, else
    tcg (here /dev/kvm exists but a KVM boot hangs). Probed once a run."""
    forced = os.environ.get("GARLAND_SYSTEM_ACCEL")
    if forced:
        return forced
    noted = os.path.join(work_dir(), "accel")
    if os.path.exists(noted):
        with open(noted) as f:
            return f.read().strip()
    choice = "tcg"
    if os.path.exists("/dev/kvm"):
        console = os.path.join(work_dir(), "kvm-probe.log")
        process = subprocess.Popen(
            ["qemu-system-x86_64", "-accel", "kvm", "-m", "256", "-display", "none", "-nic", "none", "-no-reboot",
             "-kernel", base.kernel, "-append", "console=ttyS0 panic=-1", "-serial", "file:" + console],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True,
            preexec_fn=die_with_the_test)
        try:
            process.wait(timeout=8)
            with open(console, errors="replace") as f:
                if "Kernel panic" in f.read():
                    choice = "kvm"
        except subprocess.TimeoutExpired:
            pass
        finally:
            if process.poll() is None:
                os.kill(process.pid, signal.SIGKILL)
                process.wait()
    with open(noted, "w") as f:
        f.write(choice + "\n")
    log("accelerator: " + choice)
    return choice


# --- a booted guest ----------------------------------------------------------
class AgentError(RuntimeError):
    pass


class Guest:
    """One QEMU run of a disk: started at once; killed by its PID at close()
    (a power cut), or ended by the guest's own poweroff."""

    def __init__(self, base, disk, name, extra_disks=(), memory=1024):
        self.base = base
        self.name = name
        self.dir = os.path.join(work_dir(), name)
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)
        self.trace = os.path.join(self.dir, "parallel.log")
        self.console = os.path.join(self.dir, "console.log")
        self.monitor_path = os.path.join(self.dir, "monitor.sock")
        self.agent_path = os.path.join(self.dir, "agent.sock")
        command = [
            "qemu-system-x86_64", "-accel", accelerator(base), "-m", str(memory), "-smp", "1",
            "-kernel", base.kernel, "-initrd", base.initrd,
            "-append", "root=/dev/vda rw console=ttyS0 systemd.show_status=0",
            "-drive", "file=%s,format=qcow2,if=virtio,cache=writeback" % disk,
            "-vga", "std", "-display", "none", "-nic", "none",
            "-serial", "file:" + self.console,
            "-monitor", "unix:%s,server=on,wait=off" % self.monitor_path,
            "-device", "virtio-serial",
            "-chardev", "socket,id=agent,path=%s,server=on,wait=off" % self.agent_path,
            "-device", "virtserialport,chardev=agent,name=agent",
            "-parallel", "none", "-device", "isa-parallel,chardev=p0", "-chardev", "null,id=p0",
            "-trace", "parallel_ioport_write", "-D", self.trace, "-msg", "timestamp=on",
        ]
        for extra in extra_disks:
            command += ["-drive", "file=%s,format=raw,if=virtio,readonly=on" % extra]
        self.started = time.time()
        with open(os.path.join(self.dir, "qemu.err"), "wb") as errors:
            self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            stderr=errors, start_new_session=True,
                                            preexec_fn=die_with_the_test)
        self.pid = self.process.pid
        self.agent = None
        self.agent_buffer = b""
        self.next_id = 0

    # --- the end ---
    def running(self):
        return self.process.poll() is None

    def power_cut(self):
        """SIGKILL to QEMU: the guest stops between two instructions."""
        if self.running():
            os.kill(self.pid, signal.SIGKILL)
        self.process.wait()
        self._drop_agent()

    def close(self):
        self.power_cut()

    def wait_exit(self, timeout):
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("%s: QEMU still runs %d s after the poweroff" % (self.name, timeout))
        self._drop_agent()

    def _drop_agent(self):
        if self.agent is not None:
            self.agent.close()
            self.agent = None
            self.agent_buffer = b""

    # --- the command runner ---
    def _connect(self, deadline):
        while self.agent is None:
            if not self.running():
                raise AgentError("%s: QEMU ended (%s)" % (self.name, self.qemu_errors()))
            try:
                s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                s.connect(self.agent_path)
                self.agent = s
            except OSError:
                s.close()
                if time.monotonic() > deadline:
                    raise AgentError("%s: no agent socket" % self.name)
                time.sleep(0.05)

    def _answer(self, wanted, deadline):
        while True:
            while b"\n" in self.agent_buffer:
                line, self.agent_buffer = self.agent_buffer.split(b"\n", 1)
                parts = line.split(b" ")
                if len(parts) >= 2 and parts[0] == wanted:
                    text = base64.b64decode(parts[2]) if len(parts) > 2 else b""
                    return int(parts[1]), text.decode("utf-8", "replace")
            left = deadline - time.monotonic()
            if left <= 0 or not self.running():
                return None
            self.agent.settimeout(min(left, 0.5))
            try:
                chunk = self.agent.recv(65536)
            except socket.timeout:
                continue
            if not chunk:
                self._drop_agent()
                return None
            self.agent_buffer += chunk

    def _ready(self, deadline):
        """Connected, and a ping answered: a line sent before the guest's
        runner opened its port can be lost, so each connection starts so."""
        while True:
            try:
                if self.agent is None:
                    self._connect(deadline)
                    self.next_id += 1
                    ident = b"p%d" % self.next_id
                    self.agent.sendall(ident + b" " + base64.b64encode(b"true") + b"\n")
                    if self._answer(ident, min(deadline, time.monotonic() + 3)) is None:
                        self._drop_agent()
                if self.agent is not None:
                    return
            except OSError:
                self._drop_agent()
            if not self.running():
                raise AgentError("%s: QEMU ended (%s)" % (self.name, self.qemu_errors()))
            if time.monotonic() > deadline:
                raise AgentError("%s: the agent did not answer; console:\n%s" % (self.name, self.console_tail()))
            time.sleep(0.2)

    def run(self, script, timeout=60, check=True):
        """Runs a shell script in the guest as root; returns (status, output)."""
        deadline = time.monotonic() + timeout
        self._ready(deadline)
        self.next_id += 1
        ident = b"c%d" % self.next_id
        self.agent.sendall(ident + b" " + base64.b64encode(script.encode()) + b"\n")
        answer = self._answer(ident, deadline)
        if answer is None:
            raise AgentError("%s: no answer in %d s to: %s" % (self.name, timeout, script))
        status, output = answer
        if check and status != 0:
            raise AgentError("%s: status %d of: %s\n%s" % (self.name, status, script, output))
        return status, output

    def begin(self, script, timeout=60):
        """Sends a script without waiting for it (one that waits for a moment
        while the test acts); finish() takes its answer."""
        self._ready(time.monotonic() + timeout)
        self.next_id += 1
        ident = b"b%d" % self.next_id
        self.agent.sendall(ident + b" " + base64.b64encode(script.encode()) + b"\n")
        return ident

    def finish(self, ident, timeout):
        """(status, output) of a script begun, None when it did not answer."""
        return self._answer(ident, time.monotonic() + timeout)

    def out(self, script, timeout=60):
        return self.run(script, timeout)[1]

    def wait_agent(self, timeout=240):
        """Waits until the guest's command runner answers (after a boot);
        returns the seconds since QEMU started."""
        self._ready(time.monotonic() + timeout)
        return time.time() - self.started

    def poweroff(self, timeout=120):
        """A clean shutdown from inside; QEMU ends with it."""
        try:
            self._ready(time.monotonic() + 60)
            self.agent.sendall(b"off " + base64.b64encode(b"systemctl poweroff") + b"\n")
        except (OSError, AgentError):
            pass
        self.wait_exit(timeout)

    def reboot(self, timeout=240):
        """systemctl reboot inside, then the runner of the next boot."""
        boot = self.out("cat /proc/sys/kernel/random/boot_id")
        self.agent.sendall(b"reboot " + base64.b64encode(b"systemctl reboot") + b"\n")
        deadline = time.monotonic() + timeout
        while True:
            # The answers of the boot before go with its connection.
            self._drop_agent()
            try:
                if self.run("cat /proc/sys/kernel/random/boot_id", timeout=max(1, deadline - time.monotonic()),
                            check=False)[1] not in ("", boot):
                    return
            except AgentError:
                if not self.running() or time.monotonic() > deadline:
                    raise
            time.sleep(0.5)

    # --- the monitor: keys on tty1 ---
    def monitor(self, command):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.connect(self.monitor_path)
            s.settimeout(10)
            reply = b""
            while not reply.endswith(b"(qemu) "):
                reply += s.recv(4096)
            s.sendall(command.encode() + b"\n")
            reply = b""
            while not reply.endswith(b"(qemu) "):
                chunk = s.recv(4096)
                if not chunk:
                    break
                reply += chunk
            return reply.decode("utf-8", "replace")

    def keys(self, *names, pause=0.15):
        """Types keys on the VGA console (QEMU's key names: spc, ret, s, 1 ...)."""
        for name in names:
            self.monitor("sendkey " + name)
            time.sleep(pause)

    def type_text(self, text):
        self.keys(*[{" ": "spc", "-": "minus"}.get(ch, ch) for ch in text])

    # --- the parallel port ---
    def port_writes(self, register="00"):
        """[(host time, byte)] of the writes to one register of the port, in order."""
        try:
            with open(self.trace, errors="replace") as f:
                text = f.read()
        except FileNotFoundError:
            return []
        return [(float(t), int(v, 16)) for t, a, v in TRACE_LINE.findall(text) if int(a, 16) == int(register, 16)]

    # --- for failures ---
    def console_tail(self, lines=30):
        try:
            with open(self.console, errors="replace") as f:
                return "".join(f.readlines()[-lines:])
        except FileNotFoundError:
            return ""

    def qemu_errors(self):
        try:
            with open(os.path.join(self.dir, "qemu.err"), errors="replace") as f:
                return f.read().strip()[-2000:]
        except FileNotFoundError:
            return ""

    # --- tty1's screen memory ---
    def screen(self):
        """tty1 as rows of glyph numbers and a map from characters to glyphs:
        compare text through glyphs (the console font draws several
        characters, Latin C and Cyrillic С, with one glyph)."""
        out = self.out("base64 -w0 /dev/vcsa1; echo; setfont -C /dev/tty1 -ou /run/unimap && cat /run/unimap")
        first, rest = out.split("\n", 1)
        data = base64.b64decode(first)
        rows, cols = data[0], data[1]
        glyph_of = {}
        for line in rest.splitlines():
            m = re.match(r"\s*0x([0-9a-fA-F]+)\s+(.*)", line)
            if not m:
                continue
            glyph = int(m.group(1), 16)
            for code in re.findall(r"U\+([0-9a-fA-F]{4,6})", m.group(2)):
                glyph_of.setdefault(chr(int(code, 16)), glyph)
        cells = data[4:]
        font_512 = len(glyph_of) and max(glyph_of.values()) > 255
        grid = []
        for r in range(rows):
            row = []
            for c in range(cols):
                ch, attr = cells[2 * (r * cols + c)], cells[2 * (r * cols + c) + 1]
                row.append(ch | ((attr & 1) << 8) if font_512 else ch)
            grid.append(row)
        return Screen(grid, glyph_of)


class Screen:
    def __init__(self, grid, glyph_of):
        self.grid = grid
        self.glyph_of = glyph_of

    def glyphs(self, text):
        return [self.glyph_of.get(ch, -1) for ch in text]

    def find(self, row, text):
        """The column where `text` starts in a row, -1 when it is not there."""
        want = self.glyphs(text)
        line = self.grid[row]
        for c in range(len(line) - len(want) + 1):
            if line[c:c + len(want)] == want:
                return c
        return -1

    def text(self, row):
        back = {}
        for ch, g in self.glyph_of.items():
            back.setdefault(g, ch)
        return "".join(back.get(g, "?") for g in self.grid[row])
