"""The arm64 boot of the GPIO check: Debian 12's arm64 kernel under
qemu-system-aarch64 (-M virt, whose PL061 GPIO controller is gpiochip0), a
busybox initramfs holding the arm64 garland, its libraries and the demo
show, keys on the serial console through a socket, and the lines' changes
from QEMU's trace.

The kernel, busybox and the libraries come from `apt-get download PKG:arm64`
and are kept unpacked in the cache (the system test's, one directory per
package list); the initramfs is made for each run from the build's garland.

Environment: GARLAND_ARM64_GARLAND (the arm64 garland; default
build-arm64/garland), GARLAND_SYSTEM_TEST, GARLAND_SYSTEM_WORK and
GARLAND_SYSTEM_CACHE as for the amd64 check.
"""

import fcntl
import glob
import hashlib
import os
import re
import shutil
import signal
import socket
import stat
import subprocess
import threading
import time

from system_image import cache_dir, die_with_the_test, log, run_in_group, work_dir

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO = os.path.join(HERE, "..", "..", "demo")
# What the init needs besides the kernel: the shell and the tools, garland's
# five libraries, and the terminfo entry of TERM=linux.
USER_PACKAGES = ("busybox-static:arm64", "libc6:arm64", "libgcc-s1:arm64", "libstdc++6:arm64",
                 "libtinfo6:arm64", "libncursesw6:arm64", "ncurses-base")
KERNEL_META = "linux-image-arm64:arm64"
TOOLS = ("qemu-system-aarch64", "apt-get", "apt-cache", "dpkg-deb")
# Unpacked but not needed in the guest: they would only slow the boot.
DROPPED = ("usr/share/doc", "usr/share/man", "usr/share/locale", "usr/share/lintian", "usr/lib/aarch64-linux-gnu/gconv",
           "usr/share/bug")
TRACE_LINE = re.compile(r"^\d+@(\d+\.\d+):pl061_set_output \S+ setting output (\d+) to (\d+)", re.M)

# The init: garland on the serial console with the lines and options given on
# the kernel's command line (garland.opts=...), then the machine off. Each
# run's start and status are told on the console between markers.
INIT = r"""#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
opts=$(sed -n 's/.* garland\.opts=\([^ ]*\).*/\1/p' /proc/cmdline | tr , ' ' | sed 's/;/,/g')
stty -F /dev/ttyAMA0 rows 25 cols 80
cp -r /demo /show
echo "@@start $opts"
TERM=linux HOME=/ setsid -c sh -c "exec /garland -C /show --output=gpio $opts" \
  </dev/ttyAMA0 >/dev/ttyAMA0 2>/tmp/err
status=$?
echo "@@status $status $(cat /tmp/err)"
poweroff -f
"""


def garland_binary():
    return os.environ.get("GARLAND_ARM64_GARLAND") or os.path.join(HERE, "..", "..", "build-arm64", "garland")


def skip_reason():
    """Why the arm64 boot cannot run here, or None."""
    if os.environ.get("GARLAND_SYSTEM_TEST") != "1":
        return "the arm64 GPIO boot runs from `make test-system-arm64`"
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing:
        return "not installed: %s (scripts/install-deps --system-arm64)" % " ".join(missing)
    if not os.path.exists(garland_binary()):
        return "no arm64 garland at %s: `make build PRESET=arm64` builds it" % garland_binary()
    return None


# --- the pieces ----------------------------------------------------------------
def kernel_package():
    """The kernel package that Debian's arm64 metapackage names, from apt's lists."""
    out = subprocess.run(["apt-cache", "depends", KERNEL_META], capture_output=True, text=True, timeout=60).stdout
    names = re.findall(r"Depends: (linux-image-\S+-arm64)(?::arm64)?", out)
    if not names:
        raise RuntimeError("apt knows no %s (dpkg --add-architecture arm64; apt-get update)" % KERNEL_META)
    return names[0] + ":arm64"


class Pieces:
    """The downloaded kernel and user space, unpacked in the cache."""

    def __init__(self):
        self.packages = (kernel_package(),) + USER_PACKAGES
        key = hashlib.sha256(" ".join(self.packages).encode()).hexdigest()[:16]
        self.dir = os.path.join(cache_dir(), "arm64-" + key)
        self.kernel = os.path.join(self.dir, "vmlinuz")
        self.root = os.path.join(self.dir, "root")

    def ready(self):
        return os.path.exists(self.kernel) and os.path.isdir(self.root)

    def fetch(self):
        """Downloads and unpacks the pieces unless the cache holds them."""
        with open(os.path.join(cache_dir(), ".lock-arm64"), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            if self.ready():
                return
            started = time.monotonic()
            scratch = self.dir + ".new"
            shutil.rmtree(scratch, ignore_errors=True)
            debs = os.path.join(scratch, "debs")
            os.makedirs(debs)
            os.chmod(debs, 0o777)  # apt fetches as its own user
            try:
                run_in_group(["apt-get", "download", "-qq"] + list(self.packages), 600, cwd=debs,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                kernel_root = os.path.join(scratch, "kernel")
                root = os.path.join(scratch, "root")
                for deb in sorted(glob.glob(os.path.join(debs, "*.deb"))):
                    target = kernel_root if os.path.basename(deb).startswith("linux-image-") else root
                    run_in_group(["dpkg-deb", "-x", deb, target], 300, stderr=subprocess.PIPE)
                vmlinuz = glob.glob(os.path.join(kernel_root, "boot", "vmlinuz-*"))
                if len(vmlinuz) != 1:
                    raise RuntimeError("no single vmlinuz in the kernel package: %s" % vmlinuz)
                os.rename(vmlinuz[0], os.path.join(scratch, "vmlinuz"))
                shutil.rmtree(kernel_root)
                shutil.rmtree(debs)
                for path in DROPPED:
                    shutil.rmtree(os.path.join(root, path), ignore_errors=True)
                shutil.rmtree(self.dir, ignore_errors=True)
                os.rename(scratch, self.dir)
            finally:
                shutil.rmtree(scratch, ignore_errors=True)
            log("arm64 pieces fetched in %.0f s" % (time.monotonic() - started))


# --- the initramfs -------------------------------------------------------------
class _Newc:
    """Entries of a newc archive, numbered in order."""

    def __init__(self, out):
        self.out = out
        self.count = 0

    def add(self, name, mode, data=b""):
        self.count += 1
        _newc_entry(self.out, self.count, name, mode, data)


def _newc_entry(out, ino, name, mode, data):
    fields = (ino, mode, 0, 0, 1, 0, len(data), 0, 0, 0, 0, len(name) + 1, 0)
    header = b"070701" + b"".join(b"%08X" % f for f in fields)
    out.write(header + name.encode() + b"\0")
    out.write(b"\0" * ((4 - (110 + len(name) + 1) % 4) % 4))
    out.write(data)
    out.write(b"\0" * ((4 - len(data) % 4) % 4))


def initramfs(pieces, path):
    """A newc archive (uncompressed: the kernel unpacks it as is) of the
    unpacked user space, the init, garland and the demo show."""
    with open(path, "wb") as f_out:
        out = _Newc(f_out)
        for d in ("dev", "proc", "sys", "tmp", "bin", "demo"):
            out.add(d, stat.S_IFDIR | 0o755)
        for top, dirs, files in os.walk(pieces.root):
            dirs.sort()
            rel_top = os.path.relpath(top, pieces.root)
            for name in sorted(dirs) + sorted(files):
                full = os.path.join(top, name)
                rel = os.path.normpath(os.path.join(rel_top, name))
                st = os.lstat(full)
                if stat.S_ISLNK(st.st_mode):
                    out.add(rel, st.st_mode, os.readlink(full).encode())
                elif stat.S_ISDIR(st.st_mode):
                    if rel != "bin":
                        out.add(rel, st.st_mode)
                elif stat.S_ISREG(st.st_mode):
                    with open(full, "rb") as f:
                        out.add(rel, st.st_mode, f.read())
        out.add("init", stat.S_IFREG | 0o755, INIT.encode())
        with open(garland_binary(), "rb") as f:
            out.add("garland", stat.S_IFREG | 0o755, f.read())
        for name in sorted(os.listdir(DEMO)):
            with open(os.path.join(DEMO, name), "rb") as f:
                out.add("demo/" + name, stat.S_IFREG | 0o644, f.read())
        out.add("TRAILER!!!", 0)
    return path


# --- a booted guest ------------------------------------------------------------
class Arm64Guest:
    """One QEMU run of the initramfs: garland started by the init with
    `options`; keys to the serial console, its output kept with the host's
    time of each chunk; killed by its PID at close()."""

    def __init__(self, pieces, initrd, name, options, accel="tcg"):
        self.name = name
        self.dir = os.path.join(work_dir(), name)
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)
        self.trace = os.path.join(self.dir, "gpio.log")
        self.serial_path = os.path.join(self.dir, "serial.sock")
        self.console = os.path.join(self.dir, "console.log")
        opts = ",".join(o.replace(",", ";") for o in options)
        command = [
            "qemu-system-aarch64", "-M", "virt", "-cpu", "cortex-a53", "-accel", accel, "-m", "512", "-smp", "1",
            "-kernel", pieces.kernel, "-initrd", initrd,
            "-append", "console=ttyAMA0 quiet loglevel=0 panic=-1 garland.opts=" + opts,
            "-display", "none", "-nic", "none", "-no-reboot",
            "-chardev", "socket,id=s0,path=%s,server=on,wait=off" % self.serial_path, "-serial", "chardev:s0",
            "-monitor", "none",
            "-trace", "pl061_set_output", "-D", self.trace, "-msg", "timestamp=on",
        ]
        self.started = time.time()
        with open(os.path.join(self.dir, "qemu.err"), "wb") as errors:
            self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            stderr=errors, start_new_session=True, preexec_fn=die_with_the_test)
        self.pid = self.process.pid
        self.chunks = []  # (host time, bytes) as read from the serial console
        self.lock = threading.Lock()
        self.sock = self._connect()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _connect(self):
        deadline = time.monotonic() + 30
        while True:
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                s.connect(self.serial_path)
                return s
            except OSError:
                s.close()
                if self.process.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError("%s: no serial socket (%s)" % (self.name, self.qemu_errors()))
                time.sleep(0.02)

    def _read(self):
        with open(self.console, "wb") as log_file:
            while True:
                try:
                    chunk = self.sock.recv(65536)
                except OSError:
                    return
                if not chunk:
                    return
                with self.lock:
                    self.chunks.append((time.time(), chunk))
                log_file.write(chunk)
                log_file.flush()

    def output(self):
        with self.lock:
            return b"".join(c for _, c in self.chunks)

    def when(self, marker):
        """The host time of the chunk that completed the first `marker`, or None."""
        with self.lock:
            seen = b""
            for t, chunk in self.chunks:
                seen += chunk
                if marker in seen:
                    return t
        return None

    def send(self, data):
        self.sock.sendall(data)

    def running(self):
        return self.process.poll() is None

    def wait_exit(self, timeout):
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("%s: QEMU still runs %d s after garland's end" % (self.name, timeout))

    def close(self):
        if self.running():
            os.kill(self.pid, signal.SIGKILL)
        self.process.wait()
        try:
            self.sock.close()
        except OSError:
            pass
        self.reader.join(timeout=5)

    def changes(self):
        """[(host time, line, level)] of the PL061's output changes, in order."""
        try:
            with open(self.trace, errors="replace") as f:
                text = f.read()
        except FileNotFoundError:
            return []
        return [(float(t), int(n), int(v)) for t, n, v in TRACE_LINE.findall(text)]

    def qemu_errors(self):
        try:
            with open(os.path.join(self.dir, "qemu.err"), errors="replace") as f:
                return f.read().strip()[-2000:]
        except FileNotFoundError:
            return ""

    def console_tail(self, size=3000):
        return self.output()[-size:].decode("utf-8", "replace")


def scratch_initrd(pieces, name):
    path = os.path.join(work_dir(), name + ".cpio")
    return initramfs(pieces, path)

