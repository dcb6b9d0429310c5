"""The Debian packages of `make package`, unpacked with dpkg-deb into a
scratch root: their files, their control fields, the program and its module
run from there, and the maintainer scripts' work on the user garland and
its show directory.

    python3 -m unittest -v test_packages      # in tests/packages/

The packages are the build-package/*.deb of the source tree, or those in
GARLAND_PACKAGE_DIR. Packages of another architecture (`make package-arm64`)
run their program through GARLAND_EMULATOR, a command line:

    GARLAND_PACKAGE_DIR=../../build-package-arm64 \
    GARLAND_EMULATOR="qemu-aarch64 -L / -E LD_LIBRARY_PATH=$PWD/../../sysroot-arm64/usr/lib/aarch64-linux-gnu" \
    python3 -m unittest -v test_packages
"""

import glob
import gzip
import os
import pwd
import shlex
import shutil
import socket
import stat
import subprocess
import tempfile
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PACKAGE_DIR = os.environ.get("GARLAND_PACKAGE_DIR", os.path.join(SOURCE, "build-package"))
EMULATOR = shlex.split(os.environ.get("GARLAND_EMULATOR", ""))
DEMO_FILES = ("data_1.qz4", "speed.qz4", "times.qz4")
LP_GID = 7  # Debian's static group lp


def package(name):
    """The one .deb of the package `name` in PACKAGE_DIR."""
    found = glob.glob(os.path.join(PACKAGE_DIR, name + "_*.deb"))
    if len(found) != 1:
        raise unittest.SkipTest("no single %s_*.deb in %s (make package)" % (name, PACKAGE_DIR))
    return found[0]


def field(deb, name):
    return subprocess.run(["dpkg-deb", "--field", deb, name], check=True, capture_output=True,
                          text=True).stdout.strip()


def unpack(root, *debs):
    for deb in debs:
        subprocess.run(["dpkg-deb", "-x", deb, root], check=True)


def run(program, *args, cwd=None, env=None):
    result = subprocess.run([*EMULATOR, program, *args], stdin=subprocess.DEVNULL, capture_output=True,
                            text=True, cwd=cwd, env=env, timeout=20)
    return result.returncode, result.stdout, result.stderr


def free_port():
    """A port on 127.0.0.1 where nothing listens (bound, then let go)."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def foreign(deb):
    """Whether the package is for another architecture than this machine's."""
    machine = subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True,
                             text=True).stdout.strip()
    return field(deb, "Architecture") not in ("all", machine)


def module_dir(deb):
    """Where the package `deb` puts the OLA module: its architecture's
    library directory."""
    triplet = subprocess.run(["dpkg-architecture", "-a", field(deb, "Architecture"),
                              "-qDEB_HOST_MULTIARCH"], capture_output=True, text=True).stdout.strip()
    return "usr/lib/%s/garland" % triplet if triplet else "usr/lib/garland"


class PackagesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if shutil.which("dpkg-deb") is None:
            raise unittest.SkipTest("dpkg-deb is not installed")
        cls.garland = package("garland")
        cls.ola = package("garland-ola")

    def scratch(self):
        root = tempfile.mkdtemp(prefix="garland-packages-")
        self.addCleanup(shutil.rmtree, root)
        return root

    def show_copy(self, root):
        """A copy of the unpacked demo show, to run the program on."""
        show = self.scratch()
        for name in DEMO_FILES:
            shutil.copy(os.path.join(root, "usr/share/garland", name), show)
        return show

    def test_the_packages_hold_their_files(self):
        root = self.scratch()
        unpack(root, self.garland, self.ola)
        expected = [
            "usr/bin/garland",
            module_dir(self.ola) + "/garland-ola.so",
            "usr/share/man/man1/garland.1.gz",
            "usr/lib/systemd/system/garland@.service",
            "usr/lib/sysusers.d/garland.conf",
            "usr/lib/tmpfiles.d/garland.conf",
            "etc/default/garland",
            "usr/share/doc/garland/README.md",
        ] + ["usr/share/garland/" + name for name in DEMO_FILES]
        for package_name in ("garland", "garland-ola"):
            expected += ["usr/share/doc/%s/copyright" % package_name,
                         "usr/share/doc/%s/changelog.gz" % package_name]
        for path in expected:
            with self.subTest(path=path):
                self.assertTrue(os.path.isfile(os.path.join(root, path)), path)
        for name in DEMO_FILES:
            with open(os.path.join(root, "usr/share/garland", name), "rb") as unpacked, \
                    open(os.path.join(SOURCE, "demo", name), "rb") as source:
                self.assertEqual(unpacked.read(), source.read(), name)
        with open(os.path.join(root, "usr/lib/systemd/system/garland@.service")) as f:
            unit = f.read().splitlines()
        self.assertIn("ExecStart=/usr/bin/garland $GARLAND_OPTS", unit)
        self.assertIn("EnvironmentFile=-/etc/default/garland", unit)
        with open(os.path.join(root, "etc/default/garland")) as f:
            self.assertIn('GARLAND_OPTS="-C /var/lib/garland --output=ola"', f.read().splitlines())
        with gzip.open(os.path.join(root, "usr/share/man/man1/garland.1.gz"), "rt") as f:
            page = f.read()
        for path in ("/usr/share/garland/", "/usr/lib/systemd/system/garland@.service",
                     "/etc/default/garland", "/var/lib/garland/"):
            self.assertIn(path, page)
        self.assertNotIn("/usr/local", page)

    def test_the_environment_file_is_a_conffile(self):
        control = self.scratch()
        subprocess.run(["dpkg-deb", "-e", self.garland, control], check=True)
        with open(os.path.join(control, "conffiles")) as f:
            self.assertEqual(f.read().split(), ["/etc/default/garland"])
        for script in ("postinst", "prerm", "postrm"):
            mode = os.stat(os.path.join(control, script)).st_mode
            self.assertEqual(stat.S_IMODE(mode), 0o755, script)

    def test_control_fields(self):
        status, out, _ = run(os.path.join(self.unpacked_garland(), "usr/bin/garland"), "--version")
        self.assertEqual(status, 0)
        version = out.split()[1]
        depends = field(self.garland, "Depends")
        self.assertNotIn("libola", depends)
        self.assertIn("libncursesw6", depends)
        ola_depends = [d.strip() for d in field(self.ola, "Depends").split(",")]
        self.assertIn("garland (= %s)" % version, ola_depends)
        self.assertTrue(any(d.startswith("libola") for d in ola_depends), ola_depends)
        for deb in (self.garland, self.ola):
            with self.subTest(deb=os.path.basename(deb)):
                self.assertEqual(field(deb, "Version"), version)
                self.assertRegex(field(deb, "Maintainer"), r"^[^<>]+ <[^@<>]+@[^@<>]+>$")
                self.assertGreater(len(field(deb, "Description").splitlines()), 1)

    def unpacked_garland(self):
        root = self.scratch()
        unpack(root, self.garland)
        return root

    def test_the_program_finds_its_module_in_the_unpacked_tree(self):
        root = self.scratch()
        unpack(root, self.garland, self.ola)
        port = free_port()
        status, out, err = run(os.path.join(root, "usr/bin/garland"), "--output=ola",
                               "--ola-port=%d" % port, cwd=self.show_copy(root))
        self.assertEqual((status, out), (2, ""), err)
        self.assertIn("cannot reach olad on 127.0.0.1 port %d" % port, err)
        self.assertNotIn("cannot load the OLA output", err)

    def test_without_garland_ola_the_ola_output_names_the_package(self):
        root = self.unpacked_garland()
        status, out, err = run(os.path.join(root, "usr/bin/garland"), "--output=ola",
                               cwd=self.show_copy(root))
        self.assertEqual((status, out), (2, ""), err)
        self.assertEqual(err, "garland: cannot load the OLA output (garland-ola.so not found: "
                              "install the package garland-ola)\n")


@unittest.skipUnless(os.geteuid() == 0, "the maintainer scripts make a user and chown: root only")
@unittest.skipUnless(shutil.which("systemd-sysusers") and shutil.which("systemd-tmpfiles"),
                     "systemd-sysusers and systemd-tmpfiles are not installed")
class MaintainerScriptsTest(unittest.TestCase):
    """postinst and postrm of garland under DPKG_ROOT, a scratch root with the
    package unpacked and this machine's passwd and group. systemctl and
    deb-systemd-invoke are stand-ins that only note their arguments."""

    def setUp(self):
        deb = package("garland")
        self.root = tempfile.mkdtemp(prefix="garland-scripts-")
        self.addCleanup(shutil.rmtree, self.root)
        unpack(self.root, deb)
        os.makedirs(os.path.join(self.root, "etc"), exist_ok=True)
        for name in ("passwd", "group", "shadow", "gshadow"):
            if os.path.exists("/etc/" + name):
                shutil.copy("/etc/" + name, os.path.join(self.root, "etc"))
        self.control = os.path.join(self.root, "control")
        subprocess.run(["dpkg-deb", "-e", deb, self.control], check=True)
        self.bin = os.path.join(self.root, "stand-ins")
        os.mkdir(self.bin)
        self.calls = os.path.join(self.root, "calls")
        for name in ("systemctl", "deb-systemd-invoke"):
            with open(os.path.join(self.bin, name), "w") as f:
                f.write('#!/bin/sh\necho "%s $*" >>"%s"\n' % (name, self.calls))
            os.chmod(os.path.join(self.bin, name), 0o755)
        self.show = os.path.join(self.root, "var/lib/garland")

    def script(self, name, *args):
        env = dict(os.environ, DPKG_ROOT=self.root,
                   PATH=self.bin + os.pathsep + os.environ.get("PATH", ""))
        result = subprocess.run(["sh", os.path.join(self.control, name), *args], env=env,
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)

    def garland_user(self):
        with open(os.path.join(self.root, "etc/passwd")) as f:
            users = [line.split(":") for line in f.read().splitlines()]
        return [u for u in users if u[0] == "garland"]

    def test_a_first_install_makes_the_user_and_seeds_the_demo_show(self):
        self.script("postinst", "configure")
        self.script("postinst", "configure")  # again: nothing doubled
        users = self.garland_user()
        self.assertEqual(len(users), 1, users)
        _, _, uid, gid, _, home, shell = users[0]
        self.assertEqual((int(gid), home, shell), (LP_GID, "/var/lib/garland", "/usr/sbin/nologin"))
        self.assertNotIn(int(uid), (0, pwd.getpwnam("nobody").pw_uid))
        info = os.stat(self.show)
        self.assertEqual((info.st_uid, info.st_gid), (int(uid), LP_GID))
        self.assertEqual(sorted(os.listdir(self.show)), sorted(DEMO_FILES))
        for name in DEMO_FILES:
            path = os.path.join(self.show, name)
            with open(path, "rb") as seeded, \
                    open(os.path.join(self.root, "usr/share/garland", name), "rb") as demo:
                self.assertEqual(seeded.read(), demo.read(), name)
            info = os.stat(path)
            self.assertEqual((info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)),
                             (int(uid), LP_GID, 0o644), name)

    def test_the_operators_show_is_never_overwritten_nor_completed(self):
        os.makedirs(self.show)
        own = b"2090" + b"1000" * 10 + b"\r\n"
        with open(os.path.join(self.show, "data_1.qz4"), "wb") as f:
            f.write(own)
        for args in (["configure"], ["configure", "1.0"]):  # an install, an upgrade
            with self.subTest(args=args):
                self.script("postinst", *args)
                self.assertEqual(os.listdir(self.show), ["data_1.qz4"])
                with open(os.path.join(self.show, "data_1.qz4"), "rb") as f:
                    self.assertEqual(f.read(), own)

    def test_remove_and_purge_keep_the_show_and_purge_clears_what_is_empty(self):
        self.script("postinst", "configure")
        self.script("postrm", "remove")
        self.assertEqual(sorted(os.listdir(self.show)), sorted(DEMO_FILES))
        self.script("postrm", "purge")
        self.assertEqual(sorted(os.listdir(self.show)), sorted(DEMO_FILES))
        for name in DEMO_FILES:
            os.remove(os.path.join(self.show, name))
        os.makedirs(os.path.join(self.show, ".local/state/garland"))
        self.script("postrm", "purge")
        self.assertFalse(os.path.exists(self.show))

    def dpkg(self, *args):
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ.get("PATH", ""))
        # The scratch root's database knows no architecture but this
        # machine's: packages of another one are let in as they are.
        forced = ["--force-architecture"] if foreign(package("garland")) else []
        result = subprocess.run(["dpkg", "--root=" + self.root, "--force-script-chrootless",
                                 "--force-depends", *forced, "--log=/dev/null", *args], env=env,
                                capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_through_dpkg_the_conffile_and_the_show_outlive_a_reinstall_and_a_removal(self):
        """Both packages installed by dpkg into the scratch root (its own
        database, the scripts run with DPKG_ROOT), then reinstalled, removed
        and purged; the purge also takes the enable links left to the unit."""
        for d in ("var/lib/dpkg/info", "var/lib/dpkg/updates"):
            os.makedirs(os.path.join(self.root, d), exist_ok=True)
        open(os.path.join(self.root, "var/lib/dpkg/status"), "w").close()
        shutil.rmtree(self.show, ignore_errors=True)
        conffile = os.path.join(self.root, "etc/default/garland")
        os.remove(conffile)  # unpacked by setUp; dpkg puts it there itself
        self.dpkg("-i", package("garland"), package("garland-ola"))
        self.assertEqual(sorted(os.listdir(self.show)), sorted(DEMO_FILES))
        with open(conffile, "a") as f:
            f.write('GARLAND_OPTS="-C /var/lib/garland"\n')
        with open(os.path.join(self.show, "speed.qz4"), "wb") as f:
            f.write(b"2150\r\n")
        self.dpkg("-i", package("garland"))
        with open(conffile) as f:
            self.assertEqual(f.read().splitlines()[-1], 'GARLAND_OPTS="-C /var/lib/garland"')
        self.dpkg("-r", "garland-ola", "garland")
        self.assertFalse(os.path.exists(os.path.join(self.root, "usr/bin/garland")))
        self.assertTrue(os.path.exists(conffile))
        # `systemctl enable garland@tty1` and garland@tty2 of a unit of the
        # administrator's own in /etc.
        wants = os.path.join(self.root, "etc/systemd/system/multi-user.target.wants")
        os.makedirs(wants)
        os.symlink("/usr/lib/systemd/system/garland@.service",
                   os.path.join(wants, "garland@tty1.service"))
        with open(os.path.join(self.root, "etc/systemd/system/garland@.service"), "w") as f:
            f.write("[Service]\nExecStart=/bin/true\n")
        os.symlink("/etc/systemd/system/garland@.service", os.path.join(wants, "garland@tty2.service"))
        self.dpkg("-P", "garland")
        self.assertFalse(os.path.exists(conffile))
        self.assertEqual(os.listdir(wants), ["garland@tty2.service"])
        with open(os.path.join(self.show, "speed.qz4"), "rb") as f:
            self.assertEqual(f.read(), b"2150\r\n")
        self.assertEqual(sorted(os.listdir(self.show)), sorted(DEMO_FILES))

    @unittest.skipUnless(os.path.isdir("/run/systemd/system"), "systemd does not run here")
    def test_the_running_systemd_is_left_alone_when_dpkg_works_on_another_root(self):
        self.script("postinst", "configure", "1.0")
        self.script("prerm", "remove")
        self.script("postrm", "remove")
        self.assertFalse(os.path.exists(self.calls), open(self.calls).read()
                         if os.path.exists(self.calls) else "")


if __name__ == "__main__":
    unittest.main()
