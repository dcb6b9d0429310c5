"""The service on the booted system: an error report at boot, --realtime
under the unit's LimitRTPRIO=, the hardened unit's exposure, the retry until
a late olad answers, and an upgrade and a purge of the packages."""

import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

import system_case
import system_image
import garland_e2e  # after system_case, which finds it
from system_case import SHOW_DIR, UNIT, SystemCase

# `systemd-analyze security`'s overall exposure the unit keeps to.
EXPOSURE_LIMIT = 2.0
# The exit status of a start that finds olad not answering yet (systemd
# starts the unit again; 2 stays for the command line's errors).
OLAD_NOT_YET_STATUS = 75
OLAD_LATE = 20  # seconds after the kernel's start
OLA_OPTIONS = 'GARLAND_OPTS="-C /var/lib/garland --output=ola"\n'
REALTIME_OPTIONS = 'GARLAND_OPTS="-C /var/lib/garland --output=lpt --realtime"\n'


def options(text):
    return "printf '%%s' '%s' >/etc/default/garland" % text


def main_pid(guest):
    return int(guest.out("systemctl show -p MainPID --value %s" % UNIT).strip())


class ServiceCase(SystemCase):
    def boot_to_the_show(self, name, extra_disks=()):
        guest = self.boot(self.disk(name), name, extra_disks)
        cycle = system_case.demo_cycle()
        self.wait_for(lambda: system_case.plays(guest.port_writes(), cycle, 4), "the show at boot", 120, guest)
        guest.wait_agent()
        return guest


class ErrorReportTest(ServiceCase):
    def test_a_missing_show_is_reported_in_the_journal_at_once(self):
        guest = self.boot_to_the_show("error")
        restarted = time.time()
        guest.run("rm %s/data_1.qz4 && systemctl restart %s" % (SHOW_DIR, UNIT))
        # The restart returns once the old run has ended: every port write
        # after this is the new run's.
        stopped = time.time()
        line = "garland: data_1.qz4 in %s: File not found" % SHOW_DIR
        self.wait_for(lambda: line in guest.out("journalctl -b -o cat -u %s" % UNIT),
                      "the report's line in the journal", 5, guest)
        self.assertLess(time.time() - restarted, 5.5)
        time.sleep(1)
        writes = guest.port_writes()
        after = [b for t, b in writes if t > restarted]
        self.assertTrue(after, "the stopped run put the lamps out")
        self.assertEqual(set(after[-1:]), {0}, "the data register at 0")
        self.assertEqual([b for t, b in writes if t > stopped and b], [],
                         "no lamp lit by the run that reports")


class RealtimeTest(ServiceCase):
    def test_the_lamp_thread_runs_sched_fifo(self):
        guest = self.boot_to_the_show("realtime")
        guest.run("%s && systemctl restart %s" % (options(REALTIME_OPTIONS), UNIT))
        restarted = time.time()
        cycle = system_case.demo_cycle()
        self.wait_for(lambda: system_case.plays([w for w in guest.port_writes() if w[0] > restarted], cycle, 3),
                      "the show after the restart", 60, guest)
        pid = main_pid(guest)
        policies = guest.out("for t in /proc/%d/task/*; do chrt -p ${t##*/}; done" % pid)
        found = re.findall(r"pid (\d+)'s current scheduling policy: (\S+)\s+pid \d+'s current scheduling "
                           r"priority: (\d+)", policies)
        self.assertTrue(found, policies)
        fifo = [int(p) for _, policy, p in found if policy == "SCHED_FIFO"]
        self.assertTrue(fifo, "a thread at SCHED_FIFO:\n" + policies)
        limit = int(guest.out("systemctl show -p LimitRTPRIO --value %s" % UNIT).strip())
        self.assertTrue(all(1 <= p <= limit for p in fifo), "priorities %s under LimitRTPRIO=%d" % (fifo, limit))
        self.assertNotIn("running as usual", guest.out("journalctl -b -o cat -u %s" % UNIT))


class HardenedUnitTest(ServiceCase):
    def test_the_exposure_is_low(self):
        guest = self.boot_to_the_show("hardened")
        report = guest.out("systemd-analyze security --no-pager %s" % UNIT)
        level = re.search(r"Overall exposure level for %s: (\d+\.\d+)" % re.escape(UNIT), report)
        self.assertIsNotNone(level, report)
        exposed = "\n".join(line.rstrip() for line in report.splitlines() if line.startswith("✗"))
        self.assertLessEqual(float(level.group(1)), EXPOSURE_LIMIT, "exposed:\n" + exposed)
        self.assertEqual(guest.out("systemctl is-active %s" % UNIT).strip(), "active")


class OlaLateTest(ServiceCase):
    def test_the_unit_waits_for_a_late_olad(self):
        guest = self.boot_to_the_show("ola")
        guest.run(options(OLA_OPTIONS))
        guest.reboot()
        # olad comes once garland has tried it twice, and not before 20 s
        # after the kernel's start.
        self.wait_for(lambda: guest.out("journalctl -b -o cat -u %s" % UNIT).count("cannot reach olad") >= 2,
                      "garland trying to reach olad again", 60, guest, interval=1)
        up = float(guest.out("cut -d' ' -f1 /proc/uptime"))
        time.sleep(max(0.0, OLAD_LATE - up))
        # Disabled (masked in the image, as Wants= would start it): started by hand.
        guest.run("systemctl unmask olad.service && systemctl start olad.service")
        started = time.time()
        frames = []

        def recorded():
            guest.run("rm -f /run/frames; timeout 20 ola_recorder -r /run/frames -u 1 --duration 4 || true",
                      timeout=30)
            frames[:] = [sum((int(v) >= 128) << k for k, v in enumerate(values.split(",")[:4]))
                         for values in re.findall(r"^1 ([\d,]+)$", guest.out("cat /run/frames || true"), re.M)]
            return len(frames) >= 4

        self.wait_for(recorded, "the show's frames in olad's universe 1", 60, guest, interval=1)
        self.assertTrue(system_case.plays([(0, f) for f in frames], system_case.demo_cycle(), 4), frames)
        journal = guest.out("journalctl -b -o cat -u %s" % UNIT)
        self.assertIn("cannot reach olad on 127.0.0.1 port 9010", journal)
        self.assertGreaterEqual(journal.count("cannot reach olad"), 2, "tried again:\n" + journal)
        self.assertIn("status=%d/" % OLAD_NOT_YET_STATUS, journal)
        self.assertLess(time.time() - started, 60)


def repacked(debs, version, into):
    """The packages again with another version (an upgrade to install)."""
    out = []
    for deb in debs:
        tree = tempfile.mkdtemp(dir=into)
        subprocess.run(["dpkg-deb", "-R", deb, tree], check=True)
        control = os.path.join(tree, "DEBIAN", "control")
        with open(control) as f:
            text = f.read()
        old = re.search(r"^Version: (\S+)$", text, re.M).group(1)
        text = text.replace("Version: " + old, "Version: " + version).replace("(= %s)" % old, "(= %s)" % version)
        with open(control, "w") as f:
            f.write(text)
        target = os.path.join(into, os.path.basename(deb).replace("_%s_" % old, "_%s_" % version))
        subprocess.run(["dpkg-deb", "-b", "-Zgzip", tree, target], check=True, stdout=subprocess.DEVNULL)
        out.append(target)
    return out


class UpgradeTest(ServiceCase):
    def test_an_upgrade_restarts_the_show_and_a_purge_leaves_it(self):
        with tempfile.TemporaryDirectory(dir=system_image.work_dir()) as scratch:
            debs = repacked(system_image.package_files(), "99.0", scratch)
            disk = system_image.files_disk(debs, os.path.join(system_image.work_dir(), "upgrade.img"))
        guest = self.boot_to_the_show("upgrade", extra_disks=[disk])
        # The operator's own show, which no upgrade touches.
        guest.run("systemctl stop %s && printf '2090100001000010\\r\\n' >%s/data_1.qz4 && systemctl start %s"
                  % (UNIT, SHOW_DIR, UNIT))
        before = main_pid(guest)
        show = guest.out("sha256sum %s/*.qz4" % SHOW_DIR)
        guest.run("mkdir -p /mnt/p && mount -o ro /dev/vdb /mnt/p && DEBIAN_FRONTEND=noninteractive "
                  "apt-get install -y -q /mnt/p/*.deb && umount /mnt/p", timeout=300)
        upgraded = time.time()
        self.assertIn("99.0", guest.out("dpkg-query -W garland"))
        self.assertEqual(guest.out("systemctl is-active %s" % UNIT).strip(), "active")
        self.assertNotEqual(main_pid(guest), before, "the show restarted with the new program")
        own = garland_e2e.lamp_bytes("2090100001000010")
        self.wait_for(lambda: system_case.plays([w for w in guest.port_writes() if w[0] > upgraded], own, 4),
                      "the operator's show playing again", 30, guest)
        self.assertEqual(guest.out("sha256sum %s/*.qz4" % SHOW_DIR), show, "the show as it was")

        guest.run("DEBIAN_FRONTEND=noninteractive apt-get purge -y -q garland-ola garland", timeout=300)
        purged = time.time()
        time.sleep(1)
        self.assertEqual(guest.port_writes()[-1][1], 0, "the lamps off")
        self.assertLess(guest.port_writes()[-1][0], purged)
        self.assertEqual(guest.run("systemctl is-active %s" % UNIT, check=False)[1].strip(), "inactive")
        self.assertEqual(guest.out("sha256sum %s/*.qz4" % SHOW_DIR), show, "a purge leaves the show")
        self.assertEqual(guest.out("ls /etc/systemd/system/multi-user.target.wants/ | grep garland || true"), "",
                         "no link left to the unit that is gone")


if __name__ == "__main__":
    sys.exit(unittest.main())
