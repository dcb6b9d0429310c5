"""Nothing lost, nobody stuck: one garland per data directory, saves that keep
the file's owner, group and mode where the operators share it, the leftovers
of a killed save cleared at the next start, a show too large for memory
refused with the error report, and the error named on standard error once
the screen is gone.

The saves as an unprivileged operator need root to set the files up and
setpriv to become that operator; they skip themselves otherwise.
"""

import grp
import os
import shutil
import stat
import subprocess
import unittest

import garland_e2e as e2e
from garland_e2e import GarlandCase, can_become_an_operator

HIT_ANY_KEY = "Hit any key to return to system"
SPEED_LABEL = "┤ Скорость фрагментов %s ├"


class SafekeepingCase(GarlandCase):
    def stderr_file(self):
        return self.path("stderr.txt")

    def read_stderr(self):
        try:
            with open(self.stderr_file(), encoding="utf-8") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def start_main(self, command=None, env=None):
        self.start(command=command, env=env, stderr=self.stderr_file())
        return self.wait_screen(
            lambda t: t[0].startswith(e2e.TITLE) and e2e.MAIN_FRAME_LABEL in t[2],
            "the main screen")

    def change_speed(self, entry):
        self.stop_show()
        self.session.send_keys("s")
        self.wait_screen(lambda t: t[13][28:32] == "    ", "the speed field cleared")
        self.session.send_literal(entry)
        self.wait_screen(lambda t: t[13][28:28 + len(entry)] == entry, "the typed speed")
        self.session.send_keys("Enter")
        return self.wait_screen(lambda t: t[13][6:33] == SPEED_LABEL % entry.rjust(3)
                                or any(r.startswith(HIT_ANY_KEY) for r in t),
                                "the main screen with the new speed, or an error report")

    def leave(self):
        self.stop_show()
        self.session.send_keys("Escape")
        self.wait_settled(lambda t: "Закончить работу?" in t[16], "the exit question")
        self.session.send_keys("Enter")
        return self.session.exit_status()

    def wait_report(self):
        return self.wait_settled(lambda t: any(r.startswith(HIT_ANY_KEY) for r in t),
                                 "the error report")

    def end_report(self):
        """The key the report waits for; returns the exit status."""
        self.settle(ms=400)  # keys typed during the report's pause are dropped
        self.session.send_keys("x")
        return self.session.exit_status()


class OneGarlandPerDirectoryTest(SafekeepingCase):
    def data_names(self):
        """The names in the data directory but the port stand-in's log."""
        return sorted(n for n in os.listdir(self.dir) if n != "port.log")

    def run_second(self):
        return subprocess.run([self.binary], cwd=self.dir, capture_output=True, text=True,
                              timeout=20, env=dict(os.environ, LANG="C.UTF-8"))

    def test_a_second_garland_on_the_directory_is_turned_away(self):
        self.start_main()
        pid = self.wait_until(self.session.program_pid, "the first program's pid")
        names_before = self.data_names()

        second = self.run_second()
        self.assertEqual(second.returncode, 1, second.stderr)
        self.assertEqual(second.stderr, "garland: another garland is already running in %s "
                         "(process %d)\n" % (os.path.realpath(self.dir), pid))
        self.assertEqual(second.stdout, "")
        # The lock is on the directory itself: no file was added for it.
        self.assertEqual(self.data_names(), names_before)

        # The first goes on as if nothing had happened: its show plays and
        # its speed dialog saves.
        first = self.fragment_number()
        self.wait_screen(lambda t: self.fragment_number(t) not in (None, first),
                         "the first program's show to go on")
        self.change_speed("45")
        self.assertEqual(self.read_file("speed.qz4"), b"1045\r\n")
        self.assertEqual(self.leave(), 0)
        self.assertEqual(self.read_stderr(), "")

        # Once it has ended, the directory is free for the next one.
        self.session.kill()
        self.session = e2e.tmux_harness.Session()
        self.start_main()


    def takes_a_directory(self):
        try:
            usage = subprocess.run([self.binary, "--help"], capture_output=True, text=True,
                                   timeout=10).stdout
        except (OSError, subprocess.SubprocessError):
            return False
        return "-C" in usage

    def test_the_lock_is_on_the_directory_however_it_is_named(self):
        if not self.takes_a_directory():
            self.skipTest("the program takes no data directory on its command line")
        elsewhere = self.path("elsewhere")
        os.mkdir(elsewhere)
        # The first runs elsewhere on the directory by its relative name.
        self.start_main(command=["sh", "-c", 'cd elsewhere && exec "$0" "$@"', self.binary,
                                 "-C", ".."])
        pid = self.wait_until(self.session.program_pid, "the first program's pid")
        second = subprocess.run([self.binary, "-C", self.dir + "/./"], cwd="/",
                                capture_output=True, text=True, timeout=20,
                                env=dict(os.environ, LANG="C.UTF-8"))
        self.assertEqual(second.returncode, 1, second.stderr)
        self.assertEqual(second.stderr, "garland: another garland is already running in %s "
                         "(process %d)\n" % (os.path.realpath(self.dir), pid))


class LeftoversOfAKilledSaveTest(SafekeepingCase):
    def test_the_next_start_removes_what_a_killed_save_left(self):
        show = e2e.BASE_SHOW.encode("ascii") + b"\r\n"
        leftovers = (".data_1.qz4.ABC123", ".speed.qz4.x1Y2z3", ".times.qz4.000000")
        others = (".data_1.qz4.ABC12", ".data_1.qz4.ABC123.bak", "data_1.qz4.ABC123",
                  ".data_2.qz4.ABC123", "notes.txt")
        for name in leftovers + others:
            with open(self.path(name), "wb") as f:
                f.write(show[:100])  # as a save killed half way leaves it
        self.start_main()
        names = set(os.listdir(self.dir))
        for name in leftovers:
            self.assertNotIn(name, names)
        for name in others + ("data_1.qz4", "speed.qz4", "times.qz4"):
            self.assertIn(name, names)
        self.assertEqual(self.read_file("data_1.qz4"), show)


class ErrorOnStandardErrorTest(SafekeepingCase):
    def endless_show(self):
        """data_1.qz4 a link to a file whose reading never ends. No save
        writes a device, so it locks nothing: a test run beside this one
        (another checkout's) may take the same link at the same time."""
        show = self.path("data_1.qz4")
        os.remove(show)
        os.symlink("/dev/zero", show)

    def test_a_missing_file_is_named_at_once_and_again_after_the_screen_is_gone(self):
        os.remove(self.path("data_1.qz4"))
        self.start(stderr=self.stderr_file())
        rows = self.wait_report()
        # The report on the screen is as ever; standard error, apart from the
        # screen, has its line while it waits for a key that may never come.
        self.assertEqual(sum(r.startswith("File not found in module ") for r in rows), 1,
                         "\n".join(rows))
        line = "garland: data_1.qz4 in %s: File not found\n" % os.path.realpath(self.dir)
        self.assertEqual(self.read_stderr(), line)
        self.assertEqual(self.end_report(), 1)
        self.assertEqual(self.read_stderr(), line * 2)

    def test_an_endless_show_under_a_memory_limit_is_refused(self):
        if shutil.which("prlimit") is None:
            self.skipTest("prlimit is not installed")
        with open(self.binary, "rb") as f:
            if b"__asan_init" in f.read():
                self.skipTest("the address sanitizer needs more address space than the limit")
        self.endless_show()
        # Far more than a show of the largest size needs, far less than a
        # read that does not stop would take.
        self.start(command=["prlimit", "--as=%d" % (768 << 20), self.binary],
                   stderr=self.stderr_file())
        rows = self.wait_report()
        self.assertEqual(sum(r.startswith("Out of memory in module ") for r in rows), 1,
                         "\n".join(rows))
        self.assertEqual(self.end_report(), 1)
        # At once, and again after the screen.
        self.assertEqual(self.read_stderr(), 2 * ("garland: data_1.qz4 in %s: Out of memory\n"
                                                  % os.path.realpath(self.dir)))


@unittest.skipUnless(can_become_an_operator(), "needs root and setpriv")
class OperatorSaveTest(SafekeepingCase):
    """The speed saved by an unprivileged operator where the files belong to
    someone else."""

    # The port stand-in's log would be written by the operator too: left out.
    NO_PORT = {"LD_PRELOAD": None}

    def setUp(self):
        super().setUp()
        self.copy_for_operators()

    def as_operator(self, user, group):
        return ["setpriv", "--reuid=%s" % user, "--regid=%s" % group, "--clear-groups",
                self.binary]

    def share(self, directory_mode, group, file_mode):
        os.chown(self.dir, 0, group)
        os.chmod(self.dir, directory_mode)
        for name in ("data_1.qz4", "speed.qz4", "times.qz4"):
            os.chown(self.path(name), 0, group)
            os.chmod(self.path(name), file_mode)

    def assert_kept(self, before):
        after = os.stat(self.path("speed.qz4"))
        self.assertEqual((after.st_uid, after.st_gid, stat.S_IMODE(after.st_mode)),
                         (before.st_uid, before.st_gid, stat.S_IMODE(before.st_mode)))

    def save_speed_as(self, user, group, entry):
        self.start_main(command=self.as_operator(user, group), env=self.NO_PORT)
        rows = self.change_speed(entry)
        self.assertIn(SPEED_LABEL % entry.rjust(3), rows[13], "\n".join(rows))
        self.assertEqual(self.leave(), 0)
        self.assertEqual(e2e.without_port_lines(self.read_stderr()), "")

    def test_operators_of_group_lp_save_one_after_another(self):
        try:
            lp = grp.getgrnam("lp").gr_gid
        except KeyError:
            self.skipTest("no group lp")
        self.share(0o2775, lp, 0o664)
        before = os.stat(self.path("speed.qz4"))
        self.save_speed_as("nobody", "lp", "45")
        self.assertEqual(self.read_file("speed.qz4"), b"1045\r\n")
        self.assert_kept(before)
        # The next operator, another user of the group, finds the file as
        # the group's and saves as well.
        self.session.kill()
        self.session = e2e.tmux_harness.Session()
        self.save_speed_as("12345", "lp", "50")
        self.assertEqual(self.read_file("speed.qz4"), b"1050\r\n")
        self.assert_kept(before)

    def test_a_read_only_directory_with_writable_files(self):
        self.share(0o755, 0, 0o666)
        before = os.stat(self.path("speed.qz4"))
        self.save_speed_as("nobody", "nogroup", "45")
        self.assertEqual(self.read_file("speed.qz4"), b"1045\r\n")
        self.assert_kept(before)
        self.assertEqual(os.stat(self.path("speed.qz4")).st_ino, before.st_ino, "saved in place")
        self.assertEqual(sorted(n for n in os.listdir(self.dir) if n.startswith(".")), [])


if __name__ == "__main__":
    unittest.main()
