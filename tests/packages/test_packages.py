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
import grp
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


def deb822(paragraph):
    """The fields of one paragraph of a Debian control-style file; a field's
    continuation lines joined with newlines, a line "." read as empty."""
    fields = {}
    name = None
    for line in paragraph.strip("\n").splitlines():
        if line[:1] in (" ", "\t"):
            fields[name] += "\n" + ("" if line.strip() == "." else line[1:])
        else:
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    return fields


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
            module_dir(self.ola) + "/garland-ola",
            "usr/share/man/man1/garland.1.gz",
            "usr/lib/systemd/system/garland@.service",
            "usr/lib/sysusers.d/garland.conf",
            "usr/lib/tmpfiles.d/garland.conf",
            "etc/default/garland",
            "usr/share/doc/garland/README.md.gz",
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
        with gzip.open(os.path.join(root, "usr/share/doc/garland/README.md.gz"), "rb") as packed, \
                open(os.path.join(SOURCE, "README.md"), "rb") as source:
            self.assertEqual(packed.read(), source.read())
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

    def test_the_binaries_carry_no_comment_section(self):
        root = self.scratch()
        unpack(root, self.garland, self.ola)
        binaries = []
        for directory, _, names in os.walk(root):
            for name in names:
                path = os.path.join(directory, name)
                with open(path, "rb") as f:
                    if f.read(4) == b"\x7fELF":
                        binaries.append(path)
        self.assertEqual(len(binaries), 2, binaries)  # the program and the OLA module
        for path in binaries:
            with self.subTest(binary=os.path.relpath(path, root)):
                sections = subprocess.run(["readelf", "-S", "-W", path], check=True,
                                          capture_output=True, text=True).stdout
                self.assertIn(".text", sections)
                self.assertNotIn(".comment", sections)

    def test_the_licence_is_expat_in_the_machine_readable_copyright(self):
        """Both packages' copyright in Debian's machine-readable format:
        every file under the MIT licence (Expat, as that format names it),
        its text the one of LICENSE in the source tree."""
        with open(os.path.join(SOURCE, "LICENSE")) as f:
            licence = f.read()
        self.assertIn("Copyright (c) 2026 the garland developers", licence)
        licence_text = licence.split("the garland developers\n", 1)[1].strip()
        root = self.scratch()
        unpack(root, self.garland, self.ola)
        for package_name in ("garland", "garland-ola"):
            with self.subTest(package=package_name), \
                    open(os.path.join(root, "usr/share/doc/%s/copyright" % package_name)) as f:
                paragraphs = [deb822(p) for p in f.read().split("\n\n") if p.strip()]
                header, files, standalone = paragraphs
                self.assertEqual(header["Format"],
                                 "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
                self.assertEqual((files["Files"], files["Copyright"], files["License"]),
                                 ("*", "2026 the garland developers", "Expat"))
                name, _, text = standalone["License"].partition("\n")
                self.assertEqual(name, "Expat")
                self.assertEqual(text, licence_text)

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
        depends = [d.strip() for d in field(self.garland, "Depends").split(",")]
        self.assertFalse(any("libola" in d for d in depends), depends)
        self.assertTrue(any(d.startswith("libncursesw6") for d in depends), depends)
        # The postinst makes the user with systemd-sysusers, also where
        # systemd does not run the machine.
        self.assertIn("systemd | systemd-standalone-sysusers | systemd-sysusers", depends)
        # The environment file's default is the OLA output: its module comes along.
        self.assertEqual(field(self.garland, "Recommends"), "garland-ola")
        self.assertEqual(field(self.garland, "Suggests"), "")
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

    def test_the_program_finds_its_ola_helper_in_the_unpacked_tree(self):
        root = self.scratch()
        unpack(root, self.garland, self.ola)
        port = free_port()
        status, out, err = run(os.path.join(root, "usr/bin/garland"), "--output=ola",
                               "--ola-port=%d" % port, cwd=self.show_copy(root))
        # olad does not answer yet: worth trying again later.
        self.assertEqual(status, 75, err)
        self.assertEqual(out, "")
        self.assertIn("cannot reach olad on 127.0.0.1 port %d" % port, err)
        self.assertNotIn("cannot load the OLA output", err)

    def test_without_garland_ola_the_ola_output_names_the_package(self):
        root = self.unpacked_garland()
        status, out, err = run(os.path.join(root, "usr/bin/garland"), "--output=ola",
                               cwd=self.show_copy(root))
        self.assertEqual((status, out), (2, ""), err)
        self.assertEqual(err, "garland: cannot load the OLA output (garland-ola not found: "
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
        os.chmod(self.root, 0o755)  # as a root directory is: the user garland passes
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

    def script(self, name, *args, path=None, status=0):
        """Runs the maintainer script `name`, which ends with `status`, and
        returns its standard error; PATH is `path` (a list of directories)
        after the stand-ins."""
        path = path if path is not None else os.environ.get("PATH", "").split(os.pathsep)
        env = dict(os.environ, DPKG_ROOT=self.root, PATH=os.pathsep.join([self.bin, *path]))
        result = subprocess.run(["sh", os.path.join(self.control, name), *args], env=env,
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, status, result.stderr)
        return result.stderr

    def garland_ids(self):
        users = self.garland_user()
        self.assertEqual(len(users), 1, users)
        return int(users[0][2]), int(users[0][3])

    def make_user_and_directory(self):
        """The user garland and its empty home, as the service user would
        find them before a configure that seeds."""
        subprocess.run(["systemd-sysusers", "--root=" + self.root, "garland.conf"], check=True,
                       capture_output=True)
        os.makedirs(self.show)
        os.chown(self.show, *self.garland_ids())

    def victims(self):
        """Root's files outside the show that links in it may point at: a
        file only root reads and writes, and a directory."""
        victim = os.path.join(self.root, "etc/secret")
        with open(victim, "wb") as f:
            f.write(b"root's own\n")
        os.chmod(victim, 0o600)
        return victim

    def assert_victims_untouched(self, victim):
        info = os.lstat(victim)
        self.assertEqual((info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)), (0, 0, 0o600))
        with open(victim, "rb") as f:
            self.assertEqual(f.read(), b"root's own\n")
        self.assertFalse(os.path.lexists(os.path.join(self.root, "etc/times.qz4")))
        self.assertFalse(os.path.lexists(os.path.join(self.root, "nowhere")))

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

    def groups_of_garland(self):
        """{group: its members} of the root's group file, for the groups
        gpio and lp."""
        with open(os.path.join(self.root, "etc/group")) as f:
            entries = [line.split(":") for line in f.read().splitlines()]
        return {e[0]: e[3].split(",") if e[3] else [] for e in entries if e[0] in ("gpio", "lp")}

    def test_the_user_garland_joins_the_group_gpio_where_there_is_one(self):
        group_file = os.path.join(self.root, "etc/group")
        with open(group_file) as f:
            without_gpio = [line for line in f.read().splitlines()
                            if not line.startswith("gpio:")]
        for has_gpio in (False, True):
            with self.subTest(has_gpio=has_gpio):
                with open(group_file, "w") as f:
                    f.write("\n".join(without_gpio + (["gpio:x:997:pi"] if has_gpio else []))
                            + "\n")
                self.script("postinst", "configure")
                self.script("postinst", "configure")  # again: nothing doubled
                groups = self.groups_of_garland()
                if has_gpio:
                    self.assertEqual(sorted(groups["gpio"]), ["garland", "pi"])
                else:
                    self.assertNotIn("gpio", groups, "a group gpio made where there was none")
                self.assertEqual(self.garland_ids()[1], LP_GID)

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

    def test_links_planted_in_the_show_directory_are_left_as_they_are(self):
        """The service user's links, there before configure, to nothing or
        (for one name) to root's file: they are its show, nothing is written
        through them and the configure goes through."""
        victim = self.victims()
        for planted in ({}, {"speed.qz4": victim}):
            with self.subTest(planted=planted):
                shutil.rmtree(self.show, ignore_errors=True)
                self.make_user_and_directory()
                for name in DEMO_FILES:
                    target = planted.get(name, os.path.join(self.root, "nowhere", name))
                    os.symlink(target, os.path.join(self.show, name))
                self.script("postinst", "configure")
                self.assert_victims_untouched(victim)
                self.assertEqual(sorted(os.listdir(self.show)), sorted(DEMO_FILES))
                self.assertTrue(all(os.path.islink(os.path.join(self.show, n)) for n in DEMO_FILES))

    # Commands a postinst may write or change files with.
    COMMANDS = ("awk", "cat", "chgrp", "chmod", "chown", "cp", "dd", "install", "ln", "mkdir", "mktemp",
                "mv", "rm", "tee", "touch")

    def stand_ins(self, body):
        """A directory of stand-ins for COMMANDS that run the shell text
        `body` (with $0 the command's name) and then the real command."""
        hook = tempfile.mkdtemp(prefix="garland-hook-")
        self.addCleanup(shutil.rmtree, hook)
        os.chmod(hook, 0o777)  # the user garland runs stand-ins too
        for name in self.COMMANDS:
            with open(os.path.join(hook, name), "w") as f:
                f.write("#!/bin/sh\n%s\nexec %s \"$@\"\n" % (body, shutil.which(name)))
            os.chmod(os.path.join(hook, name), 0o755)
        return hook

    def test_links_planted_while_the_postinst_seeds_lead_nowhere(self):
        """The race of the service user against the seeding, made certain:
        a stand-in for one command that the postinst runs once the show
        directory is there plants the links just before that command runs
        the first time, for each such command in turn. Whatever runs then,
        as root or as the user, root's files stay as they were and the links
        are not replaced."""
        path = os.environ.get("PATH", "").split(os.pathsep)
        trace = tempfile.mkdtemp(prefix="garland-trace-")
        self.addCleanup(shutil.rmtree, trace)
        os.chmod(trace, 0o777)
        log = os.path.join(trace, "log")
        open(log, "w").close()
        os.chmod(log, 0o666)
        tracer = self.stand_ins("[ -d '%s' ] && echo \"${0##*/}\" >>'%s'" % (self.show, log))
        self.script("postinst", "configure", path=[tracer, *path])
        with open(log) as f:
            commands = sorted(set(f.read().split()))
        self.assertTrue(commands, "the postinst ran none of %s" % (self.COMMANDS,))
        ln, mkdir = shutil.which("ln"), shutil.which("mkdir")
        for command in commands:
            with self.subTest(before=command):
                shutil.rmtree(self.show)
                victim = self.victims()
                marks = tempfile.mkdtemp(prefix="garland-planted-")
                self.addCleanup(shutil.rmtree, marks)
                os.chmod(marks, 0o777)
                hook = self.stand_ins(
                    "if [ \"${0##*/}\" = %s ] && [ -d '%s' ] && %s '%s/planted' 2>/dev/null; then\n"
                    "  %s -s '%s' '%s/speed.qz4'\n"
                    "  %s -s '%s/etc' '%s/times.qz4'\n"
                    "  %s -s '%s/nowhere/data_1.qz4' '%s/data_1.qz4'\n"
                    "fi" % (command, self.show, mkdir, marks, ln, victim, self.show, ln, self.root,
                            self.show, ln, self.root, self.show))
                self.script("postinst", "configure", path=[hook, *path])
                self.assertTrue(os.path.isdir(os.path.join(marks, "planted")), "no links planted")
                self.assert_victims_untouched(victim)
                # Each name is the link planted or, seeded before it, the demo file.
                self.assertEqual(sorted(os.listdir(self.show)), sorted(DEMO_FILES))
                self.assertTrue(os.path.islink(os.path.join(self.show, "speed.qz4")))
                for name in DEMO_FILES:
                    seeded = os.path.join(self.show, name)
                    if not os.path.islink(seeded):
                        with open(seeded, "rb") as f, \
                                open(os.path.join(self.root, "usr/share/garland", name), "rb") as demo:
                            self.assertEqual(f.read(), demo.read(), name)

    def test_a_purge_removes_its_own_directories_and_none_through_a_link(self):
        self.script("postinst", "configure")
        for name in DEMO_FILES:
            os.remove(os.path.join(self.show, name))
        # The user's .local leads to empty directories of root's elsewhere;
        # an empty directory of the operator's own is not the package's.
        elsewhere = os.path.join(self.root, "elsewhere")
        os.makedirs(os.path.join(elsewhere, "state/garland"))
        os.symlink(elsewhere, os.path.join(self.show, ".local"))
        os.mkdir(os.path.join(self.show, "archive"))
        self.script("postrm", "purge")
        self.assertTrue(os.path.isdir(os.path.join(elsewhere, "state/garland")))
        self.assertEqual(sorted(os.listdir(self.show)), [".local", "archive"])
        # Once they are gone, the empty home goes too.
        os.remove(os.path.join(self.show, ".local"))
        os.rmdir(os.path.join(self.show, "archive"))
        self.script("postrm", "purge")
        self.assertFalse(os.path.lexists(self.show))

    def without(self, *names):
        """A PATH of one directory with every program on this PATH but `names`."""
        directory = tempfile.mkdtemp(prefix="garland-path-")
        self.addCleanup(shutil.rmtree, directory)
        os.chmod(directory, 0o755)
        for entry in os.environ.get("PATH", "").split(os.pathsep):
            if not os.path.isdir(entry):
                continue
            for name in os.listdir(entry):
                link = os.path.join(directory, name)
                if name not in names and not os.path.lexists(link):
                    os.symlink(os.path.join(entry, name), link)
        return [directory]

    def test_without_systemd_tmpfiles_the_postinst_makes_the_directory(self):
        """A root where systemd does not run and systemd-sysusers stands
        alone, without systemd-tmpfiles."""
        path = self.without("systemd-tmpfiles")
        os.makedirs(os.path.join(self.root, "var/lib"))
        self.script("postinst", "configure", path=path)
        uid, _ = self.garland_ids()
        info = os.stat(self.show)
        self.assertEqual((info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)), (uid, LP_GID, 0o755))
        self.assertEqual(sorted(os.listdir(self.show)), sorted(DEMO_FILES))

    def test_without_systemd_sysusers_the_configure_fails_and_says_why(self):
        err = self.script("postinst", "configure", path=self.without("systemd-sysusers"), status=1)
        self.assertEqual(err, "garland: systemd-sysusers is not installed (the package systemd or "
                              "systemd-standalone-sysusers): the user garland cannot be made\n")
        self.assertEqual(self.garland_user(), [])

    def test_the_tmpfiles_rule_makes_the_directory_and_keeps_an_existing_ones_mode(self):
        """The package's tmpfiles.d line as systemd-tmpfiles applies it at
        each boot, and the postinst of an upgrade: the directory made new is
        0755 garland:lp, one an administrator shared with a group (2775,
        another group) stays so."""
        subprocess.run(["systemd-sysusers", "--root=" + self.root, "garland.conf"], check=True,
                       capture_output=True)
        boot = ["systemd-tmpfiles", "--root=" + self.root, "--create", "garland.conf"]
        subprocess.run(boot, check=True, capture_output=True)
        uid, _ = self.garland_ids()
        info = os.stat(self.show)
        self.assertEqual((info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)), (uid, LP_GID, 0o755))
        shared = grp.getgrnam("audio").gr_gid
        os.chown(self.show, uid, shared)
        os.chmod(self.show, 0o2775)
        subprocess.run(boot, check=True, capture_output=True)
        self.script("postinst", "configure", "1.0")
        info = os.stat(self.show)
        self.assertEqual((info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)), (uid, shared, 0o2775))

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
