"""garland@tty1 enabled, then the machine booted: the show on the console and
on the parallel port's data register through parport_pc and ppdev, the unit
running as the user garland, the console's getty out of the way."""

import sys
import unittest

import system_case
from system_case import UNIT, SystemCase
from garland_e2e import MAIN_FRAME_LABEL, TITLE


class BootTest(SystemCase):
    def test_the_show_plays_at_boot(self):
        guest = self.boot(self.disk("boot"), "boot")
        cycle = system_case.demo_cycle()
        writes = self.wait_for(lambda: (lambda w: w if system_case.plays(w, cycle, 8) else None)(guest.port_writes()),
                               "eight bytes of the demo show on the data register", 120, guest)
        first = next(t for t, b in writes if b in cycle and b != 0)
        self.assertLess(first - guest.started, 60, "the first show byte within a minute of the kernel's start")
        self.assertAlmostEqual(system_case.pace(writes[-8:]), system_case.DEMO_PACE, delta=0.1,
                               msg="the demo's pace, 0.45 s a fragment")

        self.assertEqual(guest.out("systemctl is-active %s" % UNIT).strip(), "active")
        user = guest.out("ps -o user= -p $(systemctl show -p MainPID --value %s)" % UNIT).strip()
        self.assertEqual(user, "garland")
        status, getty = guest.run("systemctl is-active getty@tty1.service", check=False)
        self.assertNotEqual(getty.strip(), "active")
        self.assertEqual(guest.out("pgrep -t tty1 -l agetty || true").strip(), "")
        self.assertEqual(guest.out("ps -o tty= -p $(systemctl show -p MainPID --value %s)" % UNIT).strip(), "tty1")

        # The main screen in tty1's screen memory, drawn for TERM=linux.
        screen = self.wait_for(lambda: (lambda s: s if s.find(0, TITLE) == 0 else None)(guest.screen()),
                               "the title on tty1", 20, guest)
        self.assertGreaterEqual(screen.find(2, MAIN_FRAME_LABEL), 0, screen.text(2))
        for row, corner in ((2, "┌"), (2, "┐")):
            self.assertGreaterEqual(screen.find(row, corner), 0, "%r in row %d: %s" % (corner, row, screen.text(row)))


if __name__ == "__main__":
    sys.exit(unittest.main())
