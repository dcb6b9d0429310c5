"""The system test's Debian 12 image: built once with mmdebstrap from the
package registry and kept in a cache keyed on its package list, as an ext4
disk with its kernel and initramfs; copy-on-write disks over it, and small
disks of files for a guest without a network.

Environment: GARLAND_SYSTEM_TEST=1 (set by `make test-system`; without it
every check skips), GARLAND_PACKAGE_DIR (the .deb files of `make package`),
GARLAND_SYSTEM_WORK (this run's disks and logs), GARLAND_SYSTEM_CACHE (the
image cache; default $XDG_CACHE_HOME/garland-system).
"""

import ctypes
import fcntl
import glob
import hashlib
import os
import shutil
import signal
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GUEST = os.path.join(HERE, "guest")
RELEASE = "bookworm"
# What a user's machine runs, and what the project's packages depend on, so
# that apt installs them in the guest without a network.
PACKAGES = ("systemd", "systemd-sysv", "udev", "kmod", "linux-image-amd64", "initramfs-tools", "ola",
            "procps", "console-setup", "libasound2", "libncursesw6")
IMAGE_SIZE = "3G"
TOOLS = ("qemu-system-x86_64", "qemu-img", "mmdebstrap", "mke2fs")
SOURCES = "/etc/apt/sources.list.d/debian.sources"
PR_SET_PDEATHSIG = 1


def skip_reason():
    """Why the system test cannot run here, or None."""
    if os.environ.get("GARLAND_SYSTEM_TEST") != "1":
        return "the system test runs from `make test-system`"
    if os.geteuid() != 0:
        return "the system test runs as root (mmdebstrap, the image's owners)"
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing:
        return "not installed: %s (scripts/install-deps --system)" % " ".join(missing)
    if not package_files():
        return "no packages in %s: run `make package`" % package_dir()
    return None


def package_dir():
    return os.environ.get("GARLAND_PACKAGE_DIR", os.path.join(HERE, "..", "..", "build-package"))


def package_files():
    return sorted(glob.glob(os.path.join(package_dir(), "garland*_amd64.deb")))


def work_dir():
    path = os.environ.get("GARLAND_SYSTEM_WORK") or os.path.join(tempfile.gettempdir(), "garland-system")
    os.makedirs(path, exist_ok=True)
    return path


def cache_dir():
    path = os.environ.get("GARLAND_SYSTEM_CACHE")
    if not path:
        base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
        path = os.path.join(base, "garland-system")
    os.makedirs(path, exist_ok=True)
    return path


def log(text):
    print("[%s] %s" % (time.strftime("%H:%M:%S"), text), flush=True)


def die_with_the_test():
    """In the child before exec: SIGKILL when the test's process ends, however
    it ends (a time-out of CTest kills it outright)."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def run_in_group(command, timeout, **kwargs):
    """Runs a command in a process group of its own, stopped by its id when the
    time runs out or anything else ends the wait."""
    process = subprocess.Popen(command, start_new_session=True, preexec_fn=die_with_the_test, **kwargs)
    try:
        out, err = process.communicate(timeout=timeout)
    except BaseException:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        raise
    if process.returncode != 0:
        raise RuntimeError("%s: exit status %d\n%s" % (command[0], process.returncode, (err or b"").decode()[-4000:]))
    return out


# --- the image -------------------------------------------------------------
def image_key():
    digest = hashlib.sha256()
    digest.update(("%s\n%s\n%s\n" % (RELEASE, " ".join(PACKAGES), IMAGE_SIZE)).encode())
    for name in sorted(os.listdir(GUEST)):
        with open(os.path.join(GUEST, name), "rb") as f:
            digest.update(name.encode() + b"\0" + f.read())
    return digest.hexdigest()[:16]


class BaseImage:
    """The cached Debian 12 root as an ext4 disk, with its kernel and initramfs."""

    def __init__(self):
        self.dir = os.path.join(cache_dir(), "bookworm-" + image_key())
        self.disk = os.path.join(self.dir, "root.img")
        self.kernel = os.path.join(self.dir, "vmlinuz")
        self.initrd = os.path.join(self.dir, "initrd.img")

    def ready(self):
        return all(os.path.exists(p) for p in (self.disk, self.kernel, self.initrd))

    def build(self):
        """Builds the image unless the cache holds it; one build at a time."""
        with open(os.path.join(cache_dir(), ".lock"), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            if self.ready():
                return
            started = time.monotonic()
            scratch = self.dir + ".new"
            shutil.rmtree(scratch, ignore_errors=True)
            os.makedirs(scratch)
            root = os.path.join(scratch, "root")
            try:
                # unshare mode: the mounts of the build live in a namespace of
                # its own and go with it, however it ends.
                command = ["mmdebstrap", "--mode=unshare", "--variant=minbase", "--include=" + ",".join(PACKAGES),
                           "--customize-hook=%s \"$1\"" % os.path.join(GUEST, "customize"), RELEASE, root]
                if os.path.exists(SOURCES):
                    command.append(SOURCES)
                log("building the image: " + " ".join(command))
                run_in_group(command, 1200, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                shutil.copy(sorted(glob.glob(os.path.join(root, "boot", "vmlinuz-*")))[-1],
                            os.path.join(scratch, "vmlinuz"))
                shutil.copy(sorted(glob.glob(os.path.join(root, "boot", "initrd.img-*")))[-1],
                            os.path.join(scratch, "initrd.img"))
                run_in_group(["mke2fs", "-q", "-F", "-t", "ext4", "-L", "root", "-d", root,
                              os.path.join(scratch, "root.img"), IMAGE_SIZE], 600,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                shutil.rmtree(root)
                shutil.rmtree(self.dir, ignore_errors=True)
                os.rename(scratch, self.dir)
            finally:
                shutil.rmtree(scratch, ignore_errors=True)
            log("image built in %.0f s" % (time.monotonic() - started))


def overlay(backing, path, backing_format):
    """A copy-on-write disk over `backing`, which stays as it was."""
    if os.path.exists(path):
        os.remove(path)
    run_in_group(["qemu-img", "create", "-q", "-f", "qcow2", "-b", backing, "-F", backing_format, path], 60,
                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return path


def files_disk(files, path):
    """A small ext2 disk holding `files` (the guest has no network)."""
    staging = tempfile.mkdtemp(prefix="garland-files-", dir=work_dir())
    try:
        size = 0
        for source in files:
            shutil.copy(source, staging)
            size += os.path.getsize(source)
        if os.path.exists(path):
            os.remove(path)
        run_in_group(["mke2fs", "-q", "-F", "-t", "ext2", "-d", staging, path, "%dk" % (size // 1024 + 8192)], 60,
                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    finally:
        shutil.rmtree(staging)
    return path
