"""The shared pieces of the checks: the installed image (the project's
packages installed by apt on the booted system), a check's guests on disks
of their own, and the demo show's bytes and pace.
"""

import os
import statistics
import sys
import time
import unittest

from system_guest import AgentError, Guest
from system_image import BaseImage, files_disk, log, overlay, package_files, skip_reason, work_dir

HERE = os.path.dirname(os.path.abspath(__file__))
# The image's own options file for the parallel port.
LPT_OPTIONS = 'GARLAND_OPTS="-C /var/lib/garland --output=lpt"\n'
SHOW_DIR = "/var/lib/garland"
UNIT = "garland@tty1.service"

sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import garland_e2e  # noqa: E402  (the show's bytes, the screen's texts)

DEMO = os.path.join(HERE, "..", "..", "demo")
# The demo show (what the package seeds): 0.45 s a fragment at speed 30.
DEMO_PACE = 0.45


# --- the installed system ----------------------------------------------------
def installed_disk():
    return os.path.join(work_dir(), "installed.qcow2")


def install_packages(base):
    """The base image with this run's packages installed by apt on the booted
    system, garland@tty1 enabled on the parallel port, then powered off."""
    started = time.monotonic()
    disk = overlay(base.disk, installed_disk() + ".new", "raw")
    debs = files_disk(package_files(), os.path.join(work_dir(), "packages.img"))
    guest = Guest(base, disk, "install", extra_disks=[debs])
    try:
        log("install boot: agent after %.0f s" % guest.wait_agent())
        guest.run("mkdir -p /mnt/packages && mount -o ro /dev/vdb /mnt/packages")
        guest.run("DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "
                  "/mnt/packages/*.deb", timeout=300)
        guest.run("umount /mnt/packages && printf '%%s' '%s' >/etc/default/garland && "
                  "systemctl enable %s" % (LPT_OPTIONS, UNIT))
        guest.poweroff()
    finally:
        guest.close()
    os.rename(disk, installed_disk())
    log("packages installed in %.0f s" % (time.monotonic() - started))


class SystemCase(unittest.TestCase):
    """A check on a guest booted from its own copy-on-write disk over the
    installed image (the setup test made it)."""

    def setUp(self):
        reason = skip_reason()
        if reason:
            self.skipTest(reason)
        self.base = BaseImage()
        if not self.base.ready() or not os.path.exists(installed_disk()):
            self.fail("no installed image: the test system_prepare makes it")
        self.guests = []

    def tearDown(self):
        for guest in self.guests:
            guest.close()

    def disk(self, name):
        return overlay(installed_disk(), os.path.join(work_dir(), name + ".qcow2"), "qcow2")

    def boot(self, disk, name, extra_disks=()):
        guest = Guest(self.base, disk, name, extra_disks=extra_disks)
        self.guests.append(guest)
        return guest

    def wait_for(self, condition, what, timeout, guest=None, interval=0.2):
        deadline = time.monotonic() + timeout
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                extra = ""
                if guest is not None:
                    extra = "\nconsole:\n" + guest.console_tail()
                    if guest.running():
                        try:
                            extra += "\nunit:\n" + guest.run("systemctl status --no-pager -n 30 %s" % UNIT,
                                                             check=False)[1]
                        except AgentError as e:
                            extra += str(e)
                self.fail("timed out after %d s waiting for %s%s" % (timeout, what, extra))
            time.sleep(interval)


def demo_cycle():
    with open(os.path.join(DEMO, "data_1.qz4"), "rb") as f:
        return garland_e2e.lamp_bytes(f.read().decode("ascii").strip())


def plays(writes, cycle, count=6):
    """Whether the last `count` bytes written are a run of the show's cycle."""
    if len(writes) < count:
        return False
    return garland_e2e.find_run(cycle * 3, [b for _, b in writes[-count:]]) >= 0


def pace(writes):
    """The median time between consecutive writes."""
    gaps = [b[0] - a[0] for a, b in zip(writes, writes[1:])]
    return statistics.median(gaps) if gaps else None
