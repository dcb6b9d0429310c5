"""Saves stay whole whatever comes: an ending signal in the middle of a save
waits until the file is whole and then ends the program with the lamps off; a
full disk leaves the old file byte for byte; a save killed outright is
completed at the next start from its journal (beside the file, or in the
state directory where the file's directory is read-only) or leaves the old
file; the lock, the cleanup of a killed save's temporary and the journal go
where a symlinked show really is; and a directory that cannot be read is
refused.

The in-place saves are those of a show with a second hard link, 32 MiB long
so that a save takes long enough for a signal to fall into it. A signal
comes either some milliseconds after the key that starts the save, where
every outcome is accepted but a file cut short or mixed, or at a moment of
the save: the program is stopped (SIGSTOP) as soon as the journal's
temporary or the journal itself appears, looked at again once it has
stopped, and given the signal there.

The full disk needs root to mount a small tmpfs; the operator runs need
root and setpriv. They skip themselves otherwise.
"""

import os
import random
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import garland_e2e as e2e
from garland_e2e import OPERATOR, can_become_an_operator
from test_editor import EditorCase
from test_lamps_off import last_bytes
from test_safekeeping import HIT_ANY_KEY

# The fifteen lamp fragments that light at least one lamp.
LIT_PATTERNS = tuple(format(n, "04b") for n in range(1, 16))
# A second name of the show: a save must then keep the file's inode.
SECOND_NAME = "show_copy.qz4"
# The large show; builds whose every start is slow (the sanitizers) name a
# smaller one.
LARGE = int(os.environ.get("GARLAND_E2E_LARGE_SHOW", 32 << 20))
NOTE_PLAYED = re.compile(r"garland: the save of (.+) cut short was completed from its journal\n\Z")
NOTE_FOREIGN = re.compile(r"garland: the save journal (.+) belongs to another file than (.+); "
                          r"left alone\ngarland: in-place saves of (.+) keep their journal in "
                          r"(.+) meanwhile\n\Z")
# Someone other than the user the tests run as.
OPERATOR_UID = 65534
NO_PORT = {"LD_PRELOAD": None}  # the stand-in's log would be the operator's to write
# Moments of an in-place save, each marked by a name in the directory.
JOURNAL_BEING_WRITTEN = "while the journal is written"
SHOW_BEING_REWRITTEN = "while the show is rewritten"


def lit_show(length, seed=1):
    """A show line of `length` characters: the delay 2090, then lamp fragments
    that each light a lamp (a show stopped anywhere leaves the lamps lit). A
    block of random fragments is repeated; no fragment repeats the one four
    characters before it often enough for a file cut short to pass as whole."""
    rng = random.Random(seed)
    block = "".join(rng.choice(LIT_PATTERNS) for _ in range(16384))
    body = block * (length // len(block) + 1)
    return ("2090" + body)[:length]


def without_fragment_1(line):
    return line[:4] + line[8:]


def process_state(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return None


def alive(pid):
    return process_state(pid) not in (None, "Z", "X")


def there(path):
    return lambda: path if os.path.exists(path) else None


def journal_name(file):
    """The journal's name in the state directory: the whole path of the file."""
    return os.path.realpath(file).replace("%", "%25").replace("/", "%2F") + ".journal"


class WholeSaveCase(EditorCase):
    def setUp(self):
        super().setUp()
        # Standard error, the state directory and any other directory of a
        # test live apart from the data directory, whose names are checked.
        self.scratch = tempfile.mkdtemp(prefix="garland-e2e-")
        self.addCleanup(shutil.rmtree, self.scratch, True)
        self.state_home = os.path.join(self.scratch, "state")
        self.runs = 0
        self.pid = None

    def environment(self, extra=None):
        # Never the state directory of whoever runs the tests.
        env = {"XDG_STATE_HOME": self.state_home}
        env.update(extra or {})
        return super().environment(env)

    def another_directory(self, name):
        path = os.path.join(self.scratch, name)
        os.mkdir(path)
        return path

    # --- runs on the same data directory ------------------------------------
    def run_garland(self, command=None, env=None):
        """A further run in a new tmux server: the one before has ended. Waits
        for the main screen; standard error goes to a file of the run's own."""
        if self.pid is not None:
            if alive(self.pid) and self.session.exit_status(timeout=0) is None:
                # Left running by a check that failed.
                os.kill(self.pid, signal.SIGKILL)
            self.wait_until(lambda: not alive(self.pid), "the run before to end")
        self.session.kill()
        self.session = e2e.tmux_harness.Session()
        self.runs += 1
        self.stderr_path = os.path.join(self.scratch, "stderr-%d.txt" % self.runs)
        if os.path.exists(self.log_path):
            os.remove(self.log_path)
        self.start(rows=43, command=command, env=env, stderr=self.stderr_path)
        self.wait_screen(lambda t: t[0].startswith(e2e.TITLE) and e2e.MAIN_FRAME_LABEL in t[2],
                         "the main screen")
        self.pid = self.wait_until(self.session.program_pid, "the program's pid")
        return self.pid

    def end_run(self):
        """Ends a run that is not saving (SIGTERM); returns its exit status."""
        os.kill(self.pid, signal.SIGTERM)
        return self.session.exit_status(timeout=20.0)

    def run_stderr(self):
        try:
            with open(self.stderr_path, encoding="utf-8") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    # --- the editor -------------------------------------------------------
    def open_editor(self):
        self.stop_show()
        self.session.send_keys("e")
        self.wait_editor()

    def ask_delete(self, number=1):
        """The delete dialog up to its question for fragment `number`."""
        self.session.send_keys("DC")
        self.wait_prompt(23, 38, "No. фрагмента - ")
        self.answer(str(number), 23, 54)
        self.wait_screen(lambda t: "Удалить  %d  фрагмент?" % number in t[28],
                         "the delete question")

    def add_fragment(self, after, content):
        self.session.send_keys("IC")
        self.wait_prompt(20, 30, "После фрагмента No. - ")
        self.answer(str(after), 20, 52)
        self.wait_prompt(22, 30, "Введите содержание  - ")
        self.answer(content, 22, 52)

    # --- the files --------------------------------------------------------
    def write_show(self, line, directory=None, name="data_1.qz4", linked=True):
        directory = directory or self.dir
        path = os.path.join(directory, name)
        with open(path, "wb") as f:
            f.write(line.encode("ascii") + b"\r\n")
        if linked:
            os.link(path, os.path.join(directory, SECOND_NAME))
        return path

    def dot_names(self, directory=None):
        """Temporaries and journals are the names that start with a dot."""
        return sorted(n for n in os.listdir(directory or self.dir) if n.startswith("."))

    def which(self, content, old, new, what):
        """Which of the two, "old" or "new", the file is, whole; fails when it
        is neither."""
        if content == old:
            return "old"
        if content == new:
            return "new"

        def first_difference(a, b):
            return next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))

        self.fail("%s: neither the old show nor the new one: %d bytes (old %d, new %d), "
                  "differs from the old at byte %d and from the new at byte %d, ends %r"
                  % (what, len(content), len(old), len(new), first_difference(content, old),
                     first_difference(content, new), content[-8:]))

    def assert_names_the_file(self, named, file):
        """A path on standard error (perhaps relative to the data directory)
        names `file`."""
        self.assertEqual(os.path.realpath(os.path.join(self.dir, named)), os.path.realpath(file),
                         named)

    # --- stopping and killing the program at a moment of its save ---------
    def stop_when_there(self, find, timeout=5.0):
        """Stops the program (SIGSTOP) as soon as find() names a path that
        exists. That path when it is still there once the program has
        stopped; otherwise (the save went past it, or it never came) the
        program goes on and the answer is None."""
        deadline = time.monotonic() + timeout
        # No pause between looks: a journal lives for a few tens of ms.
        path = find()
        while path is None:
            if time.monotonic() > deadline:
                return None
            path = find()
        os.kill(self.pid, signal.SIGSTOP)
        self.wait_until(lambda: process_state(self.pid) in ("T", "t"), "the program to stop",
                        interval=0.001)
        if os.path.exists(path):
            return path
        os.kill(self.pid, signal.SIGCONT)
        return None

    def catch_save(self, find, attempts=4):
        """Deletes fragment 1 in the editor (already open) and stops the program
        while the path find() names exists; a save that went past it is
        followed by another. Returns that path and the (old, new) contents of
        the file, the program stopped."""
        for _ in range(attempts):
            old = self.read_file("data_1.qz4")
            new = without_fragment_1(old[:-2]) + b"\r\n"
            self.ask_delete(1)
            self.session.send_keys("Enter")
            path = self.stop_when_there(find)
            if path is not None:
                return path, old, new
            self.wait_editor()
            self.assertEqual(self.read_file("data_1.qz4"), new, "a save not caught is whole")
        self.fail("the save was never caught at its moment")

    def kill_while_there(self, find):
        path, old, new = self.catch_save(find)
        os.kill(self.pid, signal.SIGKILL)
        self.assertEqual(self.session.exit_status(timeout=20.0), 128 + signal.SIGKILL)
        self.assertTrue(os.path.exists(path))
        return path, old, new

    def moment(self, name):
        """What marks a moment of an in-place save of data_1.qz4 (its journal
        beside it): the journal's temporary while the journal is written, the
        journal once it is whole and the show is rewritten."""
        if name == JOURNAL_BEING_WRITTEN:
            def temporary():
                names = [n for n in os.listdir(self.dir)
                         if re.fullmatch(r"\.data_1\.qz4\.[A-Za-z0-9]{6}", n)]
                return self.path(names[0]) if names else None

            return temporary
        return there(self.path(".data_1.qz4.journal"))

    def save_until(self, when):
        """Deletes fragment 1 (the editor open) up to `when`: a delay after the
        confirming key (the program runs on) or a moment of the save (the
        program stopped there). Returns the (old, new) contents of the file."""
        if isinstance(when, str):
            _, old, new = self.catch_save(self.moment(when))
            return old, new
        old = self.read_file("data_1.qz4")
        new = without_fragment_1(old[:-2]) + b"\r\n"
        self.ask_delete(1)
        self.session.send_keys("Enter")
        time.sleep(when)
        return old, new


class EndingSignalDuringASaveTest(WholeSaveCase):
    """SIGTERM, SIGHUP and SIGINT from outside while the editor saves a 32 MiB
    show in place: the program ends by the signal once the show is whole."""

    CASES = (
        # (signal, seconds after the key that confirms the deletion, or the
        #  moment of the save at which the program is held for the signal)
        (signal.SIGTERM, 0.0), (signal.SIGTERM, 0.05), (signal.SIGTERM, SHOW_BEING_REWRITTEN),
        (signal.SIGHUP, 0.01), (signal.SIGHUP, JOURNAL_BEING_WRITTEN),
        (signal.SIGHUP, SHOW_BEING_REWRITTEN),
        (signal.SIGINT, 0.15), (signal.SIGINT, JOURNAL_BEING_WRITTEN),
        (signal.SIGINT, SHOW_BEING_REWRITTEN),
    )

    def test_the_show_is_whole_and_the_lamps_off(self):
        self.need_fake_port()
        self.write_show(lit_show(LARGE))
        inode = os.stat(self.path("data_1.qz4")).st_ino
        for sig, when in self.CASES:
            with self.subTest(signal=sig.name, when=when):
                self.run_garland()
                # Whatever the run before left needed no completing.
                self.assertEqual(self.run_stderr(), "")
                self.wait_show_running(0)
                self.open_editor()
                lit = last_bytes(self.port_log())
                self.assertNotEqual(lit.get(0, 0), 0, "the stopped show leaves LPT1 lit")
                old, new = self.save_until(when)
                os.kill(self.pid, sig)
                if isinstance(when, str):
                    # Held in the middle of the save: the signal waits for it.
                    os.kill(self.pid, signal.SIGCONT)
                self.assertEqual(self.session.exit_status(timeout=30.0), 128 + sig)
                outcome = self.which(self.read_file("data_1.qz4"), old, new, sig.name)
                if isinstance(when, str):
                    self.assertEqual(outcome, "new", "a save under way is finished")
                self.assertEqual(last_bytes(self.port_log()), {0: 0}, "the lamps are off")
                # The save was finished, not abandoned: no journal, no
                # temporary, and still the file of both names.
                self.assertEqual(self.dot_names(), [])
                self.assertEqual(os.stat(self.path("data_1.qz4")).st_ino, inode)
                self.assertTrue(os.path.samefile(self.path("data_1.qz4"),
                                                 self.path(SECOND_NAME)))
                self.assertEqual(self.run_stderr(), "")
        # The last show reads back as the file says.
        self.run_garland()
        self.assertEqual(self.run_stderr(), "")
        self.assertEqual(self.end_run(), 128 + signal.SIGTERM)


class KilledSaveTest(WholeSaveCase):
    """SIGKILL during an in-place save of a 32 MiB show; the next start finds
    the old show, or the new one completed from the journal."""

    # After the confirming key, or at a moment of the save (the old show
    # while the journal is not whole, the new one once it is).
    POINTS = (0.0, 0.06, 0.12, 0.2, JOURNAL_BEING_WRITTEN, SHOW_BEING_REWRITTEN)
    EXPECTED = {JOURNAL_BEING_WRITTEN: "old", SHOW_BEING_REWRITTEN: "new"}

    def assert_no_leftovers(self):
        self.assertEqual(self.dot_names(), [])
        self.assertTrue(os.path.samefile(self.path("data_1.qz4"), self.path(SECOND_NAME)))

    def test_killed_at_many_moments(self):
        self.write_show(lit_show(LARGE))
        journal = self.path(".data_1.qz4.journal")
        self.run_garland()
        for when in self.POINTS:
            with self.subTest(when=when):
                self.open_editor()
                old, new = self.save_until(when)
                os.kill(self.pid, signal.SIGKILL)
                self.assertEqual(self.session.exit_status(timeout=20.0), 128 + signal.SIGKILL)
                had_journal = os.path.exists(journal)
                if when == SHOW_BEING_REWRITTEN:
                    self.assertTrue(had_journal)

                self.run_garland()
                outcome = self.which(self.read_file("data_1.qz4"), old, new, "after the start")
                if when in self.EXPECTED:
                    self.assertEqual(outcome, self.EXPECTED[when])
                stderr = self.run_stderr()
                if had_journal:
                    self.assertEqual(outcome, "new", "a journal is played forward")
                    note = NOTE_PLAYED.match(stderr)
                    self.assertIsNotNone(note, stderr)
                    self.assert_names_the_file(note.group(1), self.path("data_1.qz4"))
                else:
                    self.assertEqual(stderr, "")
                self.assert_no_leftovers()

    def test_a_journal_is_played_forward_and_one_of_another_file_left_alone(self):
        self.write_show(lit_show(LARGE))
        journal = self.path(".data_1.qz4.journal")
        self.run_garland()
        self.open_editor()
        _, _, new = self.kill_while_there(there(journal))
        with open(journal, "rb") as f:
            kept = f.read()

        self.run_garland()
        self.assertEqual(self.read_file("data_1.qz4"), new)
        note = NOTE_PLAYED.match(self.run_stderr())
        self.assertIsNotNone(note, self.run_stderr())
        self.assert_names_the_file(note.group(1), self.path("data_1.qz4"))
        self.assert_no_leftovers()
        self.assertEqual(self.end_run(), 128 + signal.SIGTERM)

        # The show put back from elsewhere is another file: the journal of
        # the old one does not touch it, nor the old one under its other name.
        replacement = e2e.BASE_SHOW.encode("ascii") + b"\r\n"
        with open(self.path("data_1.qz4.new"), "wb") as f:
            f.write(replacement)
        os.replace(self.path("data_1.qz4.new"), self.path("data_1.qz4"))
        with open(journal, "wb") as f:
            f.write(kept)
        self.run_garland()
        foreign = NOTE_FOREIGN.match(self.run_stderr())
        self.assertIsNotNone(foreign, self.run_stderr())
        self.assert_names_the_file(foreign.group(1), journal)
        self.assert_names_the_file(foreign.group(2), self.path("data_1.qz4"))
        self.assert_names_the_file(foreign.group(3), self.path("data_1.qz4"))
        self.assertEqual(foreign.group(4), os.path.realpath(os.path.join(self.state_home,
                                                                         "garland")))
        self.assertEqual(self.read_file("data_1.qz4"), replacement)
        self.assertEqual(self.read_file(SECOND_NAME), new)
        with open(journal, "rb") as f:
            self.assertEqual(f.read(), kept, "the journal is left as it was")
        self.assertEqual(self.dot_names(), [".data_1.qz4.journal"])


class JournalLeftAloneTest(WholeSaveCase):
    """The journal of a save killed while it rewrote the show, as the next
    start finds it: handed to another user, a link to itself elsewhere,
    grown to 10 GiB, or in front of a show put back from a copy. Each is
    left alone, named by its own path, and the show stays as it is; the same
    journal as it was, in front of the show its save left, is played."""

    def set_journal(self, journal, kept):
        if os.path.lexists(journal):
            os.remove(journal)
        with open(journal, "wb") as f:
            f.write(kept)
        os.chmod(journal, 0o600)

    def put_back(self, content):
        """The show's own file rewritten, as `cp` does: the inode stays."""
        with open(self.path("data_1.qz4"), "r+b") as f:
            f.truncate(0)
            f.write(content)

    def test_only_the_operators_journal_onto_the_show_its_save_left_is_played(self):
        self.write_show(lit_show(LARGE))
        journal = self.path(".data_1.qz4.journal")
        self.run_garland()
        self.open_editor()
        _, old, new = self.kill_while_there(there(journal))
        with open(journal, "rb") as f:
            kept = f.read()
        elsewhere = os.path.join(self.scratch, "elsewhere.journal")
        meanwhile = ("garland: in-place saves of %s keep their journal in %s meanwhile\n"
                     % (os.path.realpath(self.path("data_1.qz4")),
                        os.path.realpath(os.path.join(self.state_home, "garland"))))

        def hand_over():
            os.chown(journal, OPERATOR_UID, -1)

        def link_elsewhere():
            os.rename(journal, elsewhere)
            os.symlink(elsewhere, journal)

        def grow():
            os.truncate(journal, 10 << 30)

        def copy_back():
            self.put_back(old)

        cases = (
            # (what, the change, why it is left alone)
            ("another user's", hand_over, "belongs to another user"),
            ("a link", link_elsewhere, "is not a regular file"),
            ("10 GiB", grow, "is larger than any save journal"),
            ("the old show put back", copy_back, "is older than the last change to %s"
             % os.path.realpath(self.path("data_1.qz4"))),
        )
        for what, change, why in cases:
            with self.subTest(what):
                self.set_journal(journal, kept)
                change()
                before = self.read_file("data_1.qz4")
                self.run_garland()
                self.assertEqual(self.run_stderr(), "garland: the save journal %s %s; left alone\n"
                                 % (os.path.realpath(self.dir) + "/.data_1.qz4.journal", why)
                                 + meanwhile)
                self.assertEqual(self.read_file("data_1.qz4"), before)
                self.assertTrue(os.path.lexists(journal))
                self.assertEqual(self.end_run(), 128 + signal.SIGTERM)
                if os.path.lexists(elsewhere):
                    os.remove(elsewhere)

        # The same journal before the show as its rewrite leaves it, the
        # first page new: completed.
        self.put_back(new[:4096] + old[4096:])
        self.set_journal(journal, kept)
        self.run_garland()
        self.assertIsNotNone(NOTE_PLAYED.match(self.run_stderr()), self.run_stderr())
        self.assertEqual(self.read_file("data_1.qz4"), new)
        self.assertEqual(self.dot_names(), [])


class StartNotesTest(WholeSaveCase):
    """What the start said on standard error, the terminal's, can be read
    there once the program has ended and the screen is gone."""

    def test_the_notes_of_the_start_are_repeated_after_the_screen(self):
        self.write_show(e2e.BASE_SHOW, linked=False)
        with open(self.path(".data_1.qz4.journal"), "wb") as f:
            f.write(b"not a journal\n")
        self.start(rows=43)
        self.wait_screen(lambda t: t[0].startswith(e2e.TITLE), "the main screen")
        self.stop_show()
        self.session.send_keys("Escape")
        self.wait_screen(lambda t: "Закончить работу?" in t[16], "the exit question")
        self.session.send_keys("KPEnter")
        self.assertEqual(self.session.exit_status(), 0)
        notes = ("garland: the save journal %s/.data_1.qz4.journal is not whole; left alone"
                 % os.path.realpath(self.dir),
                 "garland: in-place saves of %s keep their journal in %s meanwhile"
                 % (os.path.realpath(self.path("data_1.qz4")),
                    os.path.realpath(os.path.join(self.state_home, "garland"))))
        cols = 80
        # Each line on as many rows as it needs, the rest of its last row blank.
        block = "".join(n.ljust(-(-len(n) // cols) * cols) for n in notes)
        rows = self.session.capture_text()
        shown = "".join(r.ljust(cols) for r in rows if not r.startswith("Pane is dead")).rstrip()
        self.assertTrue(shown.endswith(block.rstrip()), "\n".join(rows))


@unittest.skipUnless(can_become_an_operator(), "needs root and setpriv")
class JournalInTheStateDirectoryTest(WholeSaveCase):
    """An operator who may write the files but not their directory: the save
    is in place and its journal goes to the operator's state directory."""

    def setUp(self):
        super().setUp()
        self.copy_for_operators()

    def test_killed_and_completed_as_the_same_operator(self):
        os.chmod(self.scratch, 0o755)
        cases = (
            # (what, environment, the directory that gets the journal)
            ("XDG_STATE_HOME", {"XDG_STATE_HOME": self.state_home},
             os.path.join(self.state_home, "garland")),
            ("HOME alone", {"XDG_STATE_HOME": None, "HOME": os.path.join(self.scratch, "home")},
             os.path.join(self.scratch, "home", ".local", "state", "garland")),
        )
        for what, env, journals in cases:
            with self.subTest(what):
                os.chmod(self.dir, 0o755)
                for name in os.listdir(self.dir):
                    os.remove(self.path(name))
                self.write_data(show=None, settings=e2e.FAST_SETTINGS, times=e2e.TIMES)
                self.write_show(lit_show(LARGE), linked=False)
                for name in ("data_1.qz4", "speed.qz4", "times.qz4"):
                    os.chmod(self.path(name), 0o666)
                os.chmod(self.dir, 0o555)
                base = env.get("XDG_STATE_HOME") or env["HOME"]
                os.makedirs(base, exist_ok=True)
                shutil.chown(base, "nobody")
                inode = os.stat(self.path("data_1.qz4")).st_ino
                environment = dict(NO_PORT, **env)
                journal = os.path.join(journals, journal_name(self.path("data_1.qz4")))

                self.run_garland(command=OPERATOR + [self.binary], env=environment)
                self.open_editor()
                _, _, new = self.kill_while_there(there(journal))
                self.assertEqual(self.dot_names(), [])

                self.run_garland(command=OPERATOR + [self.binary], env=environment)
                self.assertEqual(self.read_file("data_1.qz4"), new)
                note = NOTE_PLAYED.match(e2e.without_port_lines(self.run_stderr()))
                self.assertIsNotNone(note, self.run_stderr())
                self.assert_names_the_file(note.group(1), self.path("data_1.qz4"))
                self.assertEqual(os.listdir(journals), [], "the journal and its temporaries gone")
                self.assertEqual(os.stat(self.path("data_1.qz4")).st_ino, inode)
                self.assertEqual(self.dot_names(), [])
                self.assertEqual(self.end_run(), 128 + signal.SIGTERM)
                shutil.rmtree(base)


class ShowInAnotherDirectoryTest(WholeSaveCase):
    """data_1.qz4 a symlink to a show in another directory."""

    REAL_NAME = "hall_show.qz4"

    def show_elsewhere(self, line, linked=False):
        self.real_dir = self.another_directory("shows")
        real = self.write_show(line, directory=self.real_dir, name=self.REAL_NAME, linked=linked)
        os.remove(self.path("data_1.qz4"))
        os.symlink(real, self.path("data_1.qz4"))
        return real

    def temporaries_in(self, directory):
        return [n for n in os.listdir(directory)
                if re.fullmatch(r"\.%s\.[A-Za-z0-9]{6}" % re.escape(self.REAL_NAME), n)]

    def test_a_killed_saves_temporary_goes_at_the_next_start(self):
        self.show_elsewhere(lit_show(LARGE))
        self.run_garland()
        self.open_editor()
        # A save through a new file and a rename, killed while the new file
        # is being written beside the real show.
        def temporary():
            names = self.temporaries_in(self.real_dir)
            return os.path.join(self.real_dir, names[0]) if names else None

        killed, old, _ = self.kill_while_there(temporary)
        placed = ".%s.ABC123" % self.REAL_NAME
        kept = (".%s.ABC12" % self.REAL_NAME, ".%s.ABC123.bak" % self.REAL_NAME,
                "%s.ABC123" % self.REAL_NAME, ".data_2.qz4.ABC123")
        for name in (placed,) + kept:
            with open(os.path.join(self.real_dir, name), "wb") as f:
                f.write(old[:100])
        self.assertEqual(self.dot_names(), [])

        self.run_garland()
        self.assertEqual(self.temporaries_in(self.real_dir), [])
        self.assertFalse(os.path.exists(killed))
        self.assertEqual(sorted(os.listdir(self.real_dir)), sorted(kept + (self.REAL_NAME,)))
        self.assertEqual(self.run_stderr(), "")
        self.assertTrue(os.path.islink(self.path("data_1.qz4")))
        self.assertEqual(self.read_file("data_1.qz4"), old, "killed before its rename")

    def test_the_journal_is_kept_beside_the_real_show(self):
        real = self.show_elsewhere(lit_show(LARGE), linked=True)
        journal = os.path.join(self.real_dir, ".%s.journal" % self.REAL_NAME)
        self.run_garland()
        self.open_editor()
        _, _, new = self.kill_while_there(there(journal))
        self.assertEqual(self.dot_names(), [])

        self.run_garland()
        self.assertEqual(self.run_stderr(), "garland: the save of %s cut short was completed "
                         "from its journal\n" % os.path.realpath(real))
        self.assertEqual(self.read_file("data_1.qz4"), new)
        self.assertTrue(os.path.islink(self.path("data_1.qz4")))
        self.assertTrue(os.path.samefile(real, os.path.join(self.real_dir, SECOND_NAME)))
        self.assertEqual(self.dot_names(self.real_dir), [])

    def test_two_directories_of_one_show_take_turns(self):
        real = self.show_elsewhere(e2e.BASE_SHOW)
        first = self.run_garland()
        cases = (
            # (what, the link in the second directory, where it points, the busy directory)
            ("its show", "data_1.qz4",
             os.path.relpath(real, os.path.join(self.scratch, "second-show")), self.real_dir),
            ("its settings", "speed.qz4", self.path("speed.qz4"), self.dir),
        )
        for what, name, points_to, busy in cases:
            with self.subTest(what):
                second = self.another_directory("second-" + what.split()[1])
                for data, content in (("data_1.qz4", e2e.BASE_SHOW.encode() + b"\r\n"),
                                      ("speed.qz4", e2e.FAST_SETTINGS), ("times.qz4", e2e.TIMES)):
                    with open(os.path.join(second, data), "wb") as f:
                        f.write(content)
                os.remove(os.path.join(second, name))
                os.symlink(points_to, os.path.join(second, name))
                before = sorted(os.listdir(second))
                run = subprocess.run([self.binary], cwd=second, capture_output=True, text=True,
                                     timeout=20, env=dict(os.environ, LANG="C.UTF-8",
                                                          XDG_STATE_HOME=self.state_home))
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertEqual(run.stderr, "garland: another garland is already running in "
                                 "%s (process %d)\n" % (os.path.realpath(busy), first))
                self.assertEqual(run.stdout, "")
                self.assertEqual(sorted(os.listdir(second)), before)
        # Once the first has ended, the second has the show.
        self.assertEqual(self.end_run(), 128 + signal.SIGTERM)
        self.run_garland(command=[self.binary, "-C", os.path.join(self.scratch, "second-show")])
        self.assertEqual(self.run_stderr(), "")


@unittest.skipUnless(os.geteuid() == 0, "needs root to mount a small file system")
class FullDiskTest(WholeSaveCase):
    """One fragment added to a show on a file system that has no room left."""

    SHOW_LENGTH = 65534  # with CR LF, 64 KiB

    def small_file_system(self):
        mount = self.another_directory("small")
        result = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k,mode=0755", "tmpfs",
                                 mount], capture_output=True, text=True, timeout=20)
        if result.returncode != 0:
            self.skipTest("cannot mount a tmpfs: " + result.stderr.strip())

        def unmount():
            # The program holds the directory's lock until it has gone.
            self.session.kill()
            if self.pid is not None:
                try:
                    e2e.poll(lambda: not alive(self.pid), e2e.TIME_LIMIT, "the program to end")
                except TimeoutError:
                    pass
            if subprocess.run(["umount", mount], capture_output=True).returncode != 0:
                subprocess.run(["umount", "-l", mount], capture_output=True)

        self.addCleanup(unmount)
        return mount

    def fill(self, directory):
        """Takes every block that is left."""
        with open(os.path.join(directory, "filler"), "wb", buffering=0) as f:
            block = b"\0" * 4096
            try:
                while True:
                    f.write(block)
            except OSError:
                pass

    def test_disk_full_leaves_the_file_as_it_was(self):
        mount = self.small_file_system()
        for what, linked in (("in place, a second hard link", True),
                             ("a new file and a rename", False)):
            with self.subTest(what):
                for name in os.listdir(mount):
                    os.remove(os.path.join(mount, name))
                shutil.rmtree(self.state_home, ignore_errors=True)
                show = self.write_show(lit_show(self.SHOW_LENGTH), directory=mount,
                                       linked=linked)
                for name, content in (("speed.qz4", e2e.FAST_SETTINGS), ("times.qz4", e2e.TIMES)):
                    with open(os.path.join(mount, name), "wb") as f:
                        f.write(content)
                self.fill(mount)
                with open(show, "rb") as f:
                    before = f.read()
                self.assertEqual(len(before), 65536)
                inode = os.stat(show).st_ino

                self.run_garland(command=[self.binary, "-C", mount])
                self.open_editor()
                self.add_fragment(1, "0110")
                rows = self.wait_settled(lambda t: any(r.startswith(HIT_ANY_KEY) for r in t),
                                         "the error report")
                self.assertEqual(sum(r.startswith("Disk full in module ") for r in rows), 1,
                                 "\n".join(rows))
                with open(show, "rb") as f:
                    self.assertEqual(f.read(), before, "byte for byte the old show")
                self.assertEqual(os.stat(show).st_ino, inode)
                self.assertEqual(sorted(n for n in os.listdir(mount) if n.startswith(".")), [])
                journals = os.path.join(self.state_home, "garland")
                self.assertEqual(os.listdir(journals) if os.path.isdir(journals) else [], [])
                self.settle(ms=400)  # keys typed during the report's pause are dropped
                self.session.send_keys("x")
                self.assertEqual(self.session.exit_status(timeout=20.0), 1)
                # At once, and again after the screen.
                self.assertEqual(self.run_stderr(), 2 * ("garland: data_1.qz4 in %s: Disk full\n"
                                                         % os.path.realpath(mount)))


@unittest.skipUnless(can_become_an_operator(), "needs root and setpriv")
class UnreadableDirectoryTest(WholeSaveCase):
    """A directory the operator may enter and write but not read (0333): the
    lock is on the show's files, which the operator may open, so the show
    runs and is still locked."""

    def setUp(self):
        super().setUp()
        self.copy_for_operators()

    def test_runs_and_is_locked_by_its_files(self):
        real_dir = self.another_directory("shows")
        os.chmod(self.scratch, 0o755)
        parent = os.path.dirname(os.path.realpath(self.dir))
        cases = (
            # (what, mode of the data directory, the show a link into real_dir,
            #  working directory, arguments, the directory named as busy)
            ("the data directory", 0o333, False, self.dir, [], self.dir),
            ("named by -C", 0o333, False, parent, ["-C", os.path.basename(self.dir)], self.dir),
            ("the show's real directory", 0o755, True, self.dir, [], real_dir),
        )
        for what, mode, elsewhere, cwd, args, busy in cases:
            with self.subTest(what):
                os.chmod(real_dir, 0o755)
                os.chmod(self.dir, 0o755)
                for name in ("data_1.qz4", "speed.qz4", "times.qz4"):
                    os.chmod(self.path(name), 0o666)
                if elsewhere:
                    real = self.write_show(e2e.BASE_SHOW, directory=real_dir, linked=False)
                    os.chmod(real, 0o666)
                    os.remove(self.path("data_1.qz4"))
                    os.symlink(real, self.path("data_1.qz4"))
                os.chmod(self.dir, mode)
                os.chmod(real_dir, 0o333)
                command = ["sh", "-c", 'cd "$0" && exec "$@"', cwd] + OPERATOR + [self.binary]
                first = self.run_garland(command=command + args, env={"LD_PRELOAD": None})
                run = subprocess.run(OPERATOR + [self.binary] + args, cwd=cwd,
                                     capture_output=True, text=True, timeout=20,
                                     stdin=subprocess.DEVNULL,
                                     env=dict(os.environ, LANG="C.UTF-8",
                                              XDG_STATE_HOME=self.state_home))
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertEqual(run.stderr, "garland: another garland is already running in "
                                 "%s (process %d)\n" % (os.path.realpath(busy), first))
                self.assertEqual(self.end_run(), 128 + signal.SIGTERM)
                self.assertEqual(e2e.without_port_lines(self.run_stderr()), "")


if __name__ == "__main__":
    unittest.main()
