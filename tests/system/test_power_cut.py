"""Power cuts in the middle of a save: a 16 MiB show edited on the console
(fragment 1 deleted through the keys), QEMU killed at moments of the save,
the machine booted again (garland held by SIGSTOP at the moment, so that the
cut falls there). The show is whole, the old one or the new one,
never a mix; where a journal was left, the next start played it forward and
the unit's journal names the show. Four cuts on the in-place road (a second
hard link keeps the file's inode), one on the rename road."""

import base64
import gzip
import hashlib
import random
import sys
import time
import unittest

from system_case import SHOW_DIR, UNIT, SystemCase
from garland_e2e import EDITOR_HEADER, MAIN_FRAME_LABEL, TITLE

LARGE = 16 << 20
SHOW = SHOW_DIR + "/data_1.qz4"
PLAYED = "cut short was completed from its journal"
# (the road, the moment of the cut: a name that appears or the confirming
# key, then seconds after it). The in-place save's temporary is the
# journal's while it is written; the rename road's is the new show's.
CUTS = (
    ("in place", "temporary", 0.0),
    ("in place", "journal", 0.0),
    ("in place", "journal", 0.02),
    ("in place", "key", 0.3),
    ("rename", "temporary", 0.0),
)


def show_line(length, seed=1):
    """The delay 2090, then lamp fragments that each light a lamp."""
    rng = random.Random(seed)
    block = "".join(rng.choice([format(n, "04b") for n in range(1, 16)]) for _ in range(2048))
    return ("2090" + block * (length // len(block) + 1))[:length]


def digest(line):
    return hashlib.sha256(line.encode("ascii") + b"\r\n").hexdigest()


class PowerCutTest(SystemCase):
    def test_a_cut_save_leaves_the_old_or_the_new_show(self):
        disk = self.disk("power")
        line = show_line(LARGE)
        packed = base64.b64encode(gzip.compress(line.encode("ascii") + b"\r\n")).decode()
        road = None
        journals_seen = played = 0
        for number, (wanted_road, moment, after) in enumerate(CUTS):
            guest = self.boot(disk, "power-%d" % number)
            guest.wait_agent()
            if number > 0:
                line, was_played = self.assert_whole(guest, line, old, new, number, journal_seen)
                played += was_played
            if wanted_road != road:
                # A new show; the second name makes the save keep the inode.
                guest.run("systemctl stop %s; rm -f %s/show_copy.qz4; echo %s | base64 -d | gunzip >%s; "
                          "chown garland: %s" % (UNIT, SHOW_DIR, packed, SHOW, SHOW), timeout=120)
                if wanted_road == "in place":
                    guest.run("ln %s %s/show_copy.qz4" % (SHOW, SHOW_DIR))
                line, road = show_line(LARGE), wanted_road
            old, new = line, line[:4] + line[8:]
            guest.run("systemctl restart %s" % UNIT)
            seen = self.edit_and_cut(guest, moment, after)
            # A whole journal at the cut: the next start completes the save.
            journal_seen = seen is not None and ".data_1.qz4.journal" in seen
            journals_seen += journal_seen

        guest = self.boot(disk, "power-last")
        guest.wait_agent()
        played += self.assert_whole(guest, line, old, new, len(CUTS), journal_seen)[1]
        self.assertGreater(journals_seen, 0, "a cut with the journal whole")
        self.assertGreater(played, 0, "a journal played forward at a boot")

    def on_screen(self, guest, rows, text, what):
        self.wait_for(lambda: (lambda s: any(s.find(r, text) >= 0 for r in rows))(guest.screen()), what, 90, guest,
                      interval=0.5)

    def edit_and_cut(self, guest, moment, after):
        """Opens the editor on tty1, deletes fragment 1 and cuts the power at
        the moment given."""
        self.wait_for(lambda: (lambda s: s.find(0, TITLE) == 0 and s.find(2, MAIN_FRAME_LABEL) >= 0)(guest.screen()),
                      "the main screen", 90, guest, interval=0.5)
        guest.keys("spc")
        time.sleep(1.5)
        guest.keys("e")
        self.on_screen(guest, range(3), EDITOR_HEADER, "the editor")
        guest.keys("delete")
        self.on_screen(guest, range(15, 35), "No. фрагмента - ", "the delete prompt")
        guest.type_text("1")
        guest.keys("ret")
        self.on_screen(guest, range(15, 40), "Удалить  1  фрагмент?", "the delete question")
        if moment == "key":
            guest.keys("ret")
            time.sleep(after)
            guest.power_cut()
            return None
        # The guest watches for the moment while the key goes in and holds
        # garland there (SIGSTOP) for the cut, in bash alone: a fork (of
        # ls, or sleep) takes longer than some moments last. It says on the
        # serial console when it starts looking.
        there = ("f=(.data_1.qz4.??????); [ ${#f[@]} -gt 0 ]" if moment == "temporary"
                 else "[ -e .data_1.qz4.journal ]")
        token = "watching-%d-%s" % (time.time_ns(), moment)
        watch = guest.begin(
            "pid=$(systemctl show -p MainPID --value %s)\n"
            "cd %s; shopt -s dotglob nullglob; SECONDS=0; echo %s >/dev/ttyS0\n"
            "until %s; do [ $SECONDS -lt 60 ] || exit 1; done\n"
            "end=$(( ${EPOCHREALTIME/./} + %d )); until (( ${EPOCHREALTIME/./} >= end )); do :; done\n"
            "kill -STOP $pid; ls -A" % (UNIT, SHOW_DIR, token, there, round(after * 1e6)))
        self.wait_for(lambda: token in guest.console_tail(200), "the guest watching", 20, guest, interval=0.02)
        guest.keys("ret")
        answer = guest.finish(watch, 70)
        guest.power_cut()
        self.assertTrue(answer is not None and answer[0] == 0, "the moment %s came" % moment)
        seen = answer[1].split()
        if after == 0:
            self.assertTrue([n for n in seen if n.startswith(".data_1.qz4.")], "the cut in the save: %s" % seen)
        return seen

    def assert_whole(self, guest, line, old, new, number, journal_seen):
        """After the boot that follows cut `number`: the show old or new, and
        a journal left by the cut played forward. Returns the show now and
        whether a journal was played."""
        # The unit ran at boot: a journal was played before the main screen
        # came (a stop before would end the replay, the journal kept).
        self.wait_for(lambda: guest.screen().find(0, TITLE) == 0, "garland's main screen after the cut", 120,
                      guest, interval=0.5)
        guest.run("systemctl stop %s" % UNIT)
        found = guest.out("sha256sum %s | cut -d' ' -f1; ls -A %s; journalctl -b -o cat -u %s | grep -F '%s' || true"
                          % (SHOW, SHOW_DIR, UNIT, PLAYED), timeout=120).split("\n")
        names = [n for n in found[1:] if n and PLAYED not in n]
        played = [n for n in found[1:] if PLAYED in n]
        outcome = {digest(old): "old", digest(new): "new"}.get(found[0], "a mix")
        self.assertIn(outcome, ("old", "new"), "cut %d: the show after the boot" % number)
        self.assertNotIn(".data_1.qz4.journal", names, "cut %d: the journal is gone" % number)
        self.assertEqual([n for n in names if n.startswith(".data_1.qz4.")], [], "cut %d: temporaries gone" % number)
        if played or journal_seen:
            self.assertEqual(outcome, "new", "cut %d: a journal played forward gives the new show" % number)
        if played:
            self.assertIn(SHOW, played[0], "cut %d: the journal's line names the show" % number)
        return (new if outcome == "new" else old), bool(played)


if __name__ == "__main__":
    sys.exit(unittest.main())
