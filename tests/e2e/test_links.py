"""Links, regular files and one garland per show, on the real program: two
shows refuse each other only over a file that both would write (hard links
and symbolic links alike, a shared times file or a device not at all); a
save never writes a FIFO or a kernel attribute, nor a show that another
garland holds; and a link that another member of a shared directory put
there is not followed.

The cases with another user's link need root and setpriv; they skip
themselves otherwise.
"""

import grp
import os
import pwd
import shutil
import subprocess
import tempfile
import unittest

import garland_e2e as e2e
import tmux_harness
from garland_e2e import can_become_an_operator
from test_safekeeping import HIT_ANY_KEY, SafekeepingCase

ACCESS_ERROR = "Path/File access error"
PORT_TITLE = "┤ Изменение порта выхода ├"


class LinksCase(SafekeepingCase):
    def setUp(self):
        super().setUp()
        self.scratch = tempfile.mkdtemp(prefix="garland-e2e-")
        self.addCleanup(shutil.rmtree, self.scratch, True)
        os.chmod(self.scratch, 0o755)

    def another_show(self, name):
        """A second data directory with the bundled files."""
        path = os.path.join(self.scratch, name)
        os.mkdir(path)
        for data, content in (("data_1.qz4", e2e.BASE_SHOW.encode() + b"\r\n"),
                              ("speed.qz4", e2e.FAST_SETTINGS), ("times.qz4", e2e.TIMES)):
            with open(os.path.join(path, data), "wb") as f:
                f.write(content)
        return path

    def relink(self, name, target):
        if os.path.lexists(name):
            os.remove(name)
        os.symlink(target, name)

    def run_second(self, directory):
        """A second garland on `directory` that is turned away before it
        touches the terminal: its exit status and standard error."""
        return subprocess.run([self.binary, "-C", directory], capture_output=True, text=True,
                              timeout=20, stdin=subprocess.DEVNULL,
                              env=dict(os.environ, LANG="C.UTF-8"))

    def start_second(self, directory, until, what):
        """A second garland on `directory` in a tmux server of its own; waits
        until its screen holds until(rows)."""
        other = tmux_harness.Session()
        self.addCleanup(other.kill)
        errors = os.path.join(self.scratch, "second-stderr.txt")
        other.start(["sh", "-c", 'exec "$@" 2>>"$0"', errors, self.binary, "-C", directory],
                    cwd=directory, env=self.environment({"LD_PRELOAD": None}))
        try:
            e2e.poll(lambda: until(other.capture_text()), e2e.TIME_LIMIT, what)
        except TimeoutError:
            with open(errors, encoding="utf-8", errors="replace") as f:
                self.fail("timed out waiting for %s; the screen:\n%s\nits standard error:\n%s"
                          % (what, "\n".join(other.capture_text()), f.read()))
        return other

    def save_port(self, key="1"):
        """P, then a port's digit: the port dialog saves the speed file."""
        self.stop_show()
        self.session.send_keys("p")
        self.wait_settled(lambda t: PORT_TITLE in t[17], "the port dialog")
        self.session.send_keys(key)

    def assert_refused_save(self, named):
        """The save ended in the access error's report; the program names
        `named` on standard error as the report shows, and again once the
        report is gone and it ends with status 1."""
        rows = self.wait_report()
        self.assertEqual(sum(r.startswith(ACCESS_ERROR + " in module ") for r in rows), 1,
                         "\n".join(rows))
        self.assertEqual(self.end_report(), 1)
        line = "garland: %s in %s: %s\n" % (
            os.path.basename(named), os.path.realpath(os.path.dirname(named)), ACCESS_ERROR)
        self.assertEqual(e2e.without_port_lines(self.read_stderr()), line + line)


def main_screen(rows):
    return rows[0].startswith(e2e.TITLE) and e2e.MAIN_FRAME_LABEL in rows[2]


class OneGarlandPerShowTest(LinksCase):
    def test_hard_links_of_one_show_refuse_each_other(self):
        for i, name in enumerate(("data_1.qz4", "speed.qz4")):
            with self.subTest(name):
                if i:
                    self.fresh_run()
                second = self.another_show("second-" + name)
                os.remove(os.path.join(second, name))
                os.link(self.path(name), os.path.join(second, name))
                self.start_main()
                pid = self.wait_until(self.session.program_pid, "the first program's pid")
                run = self.run_second(second)
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertEqual(run.stderr, "garland: another garland is already running in "
                                 "%s (process %d)\n" % (os.path.realpath(second), pid))
                self.assertEqual(self.leave(), 0)

    def test_shows_that_share_what_is_only_read_both_run(self):
        """A times file both link to, and speed files that lead to a device:
        no save writes either, so neither holds the other back. The device
        stops each at the start with its own report."""
        shared_times = os.path.join(self.scratch, "times.qz4")
        with open(shared_times, "wb") as f:
            f.write(e2e.TIMES)
        cases = (
            ("a shared times file", "times.qz4", shared_times, main_screen),
            ("speed files that lead to /dev/zero", "speed.qz4", "/dev/zero",
             lambda t: any(r.startswith(HIT_ANY_KEY) for r in t)),
        )
        for i, (what, name, target, until) in enumerate(cases):
            with self.subTest(what):
                if i:
                    self.fresh_run()
                second = self.another_show("second-" + name)
                self.relink(self.path(name), target)
                self.relink(os.path.join(second, name), target)
                self.start(stderr=self.stderr_file())
                self.wait_screen(until, "the first program's screen")
                other = self.start_second(second, until, "the second program's screen")
                self.assertIsNone(other.noted_status(), "the second has ended")
                other.kill()


class RegularFilesOnlyTest(LinksCase):
    def test_a_speed_file_relinked_to_a_kernel_attribute_is_not_written(self):
        """The name of a process of the test's own, which the save would set:
        a file of /proc that reads as a regular file."""
        sleeper = subprocess.Popen(["sleep", "60"])
        self.addCleanup(sleeper.wait)
        self.addCleanup(sleeper.kill)
        comm = "/proc/%d/comm" % sleeper.pid
        self.start_main()
        self.relink(self.path("speed.qz4"), comm)
        self.save_port("2")
        self.assert_refused_save(self.path("speed.qz4"))
        self.assertTrue(os.path.islink(self.path("speed.qz4")))
        with open(comm) as f:
            self.assertEqual(f.read(), "sleep\n")

    def test_a_speed_file_relinked_to_another_garlands_is_not_written(self):
        second = self.another_show("second")
        other = self.start_second(second, main_screen, "the second program's main screen")
        self.start_main()
        self.relink(self.path("speed.qz4"), os.path.join(second, "speed.qz4"))
        self.save_port("2")
        self.assert_refused_save(os.path.join(second, "speed.qz4"))
        with open(os.path.join(second, "speed.qz4"), "rb") as f:
            self.assertEqual(f.read(), e2e.FAST_SETTINGS)
        self.assertIsNone(other.noted_status(), "the second has ended")


@unittest.skipUnless(can_become_an_operator(), "needs root and setpriv")
class PlantedLinkTest(LinksCase):
    """In the shared directory of group lp, another member replaces the speed
    file by a link to the operator's private file."""

    OTHER_MEMBER = 12345

    def setUp(self):
        super().setUp()
        self.copy_for_operators()
        try:
            self.lp = grp.getgrnam("lp").gr_gid
        except KeyError:
            self.skipTest("no group lp")

    def test_a_link_another_member_put_there_is_not_followed(self):
        nobody = pwd.getpwnam("nobody")
        private_dir = os.path.join(self.scratch, "operator")
        os.mkdir(private_dir, 0o700)
        os.chown(private_dir, nobody.pw_uid, nobody.pw_gid)
        private = os.path.join(private_dir, "notes.txt")
        secret = b"my private note 3\r\n"
        with open(private, "wb") as f:
            f.write(secret)
        os.chown(private, nobody.pw_uid, nobody.pw_gid)
        os.chmod(private, 0o600)

        os.chown(self.dir, 0, self.lp)
        os.chmod(self.dir, 0o2775)
        for name in ("data_1.qz4", "speed.qz4", "times.qz4"):
            os.chown(self.path(name), 0, self.lp)
            os.chmod(self.path(name), 0o664)
        self.relink(self.path("speed.qz4"), private)
        os.lchown(self.path("speed.qz4"), self.OTHER_MEMBER, self.lp)

        self.start_main(command=["setpriv", "--reuid=nobody", "--regid=lp", "--clear-groups",
                                 self.binary], env={"LD_PRELOAD": None})
        self.save_port("1")
        self.assert_refused_save(self.path("speed.qz4"))
        with open(private, "rb") as f:
            self.assertEqual(f.read(), secret)
        self.assertEqual(os.lstat(self.path("speed.qz4")).st_uid, self.OTHER_MEMBER)


if __name__ == "__main__":
    unittest.main()
