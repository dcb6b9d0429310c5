"""Keys typed on the real console (QEMU's sendkey on tty1's keyboard): SPACE
stops the show, the speed dialog saves a new speed, and the show that runs
again keeps the new pace."""

import sys
import time
import unittest

import system_case
from system_case import SHOW_DIR, SystemCase


class ConsoleKeysTest(SystemCase):
    def test_space_stops_and_the_speed_dialog_changes_the_pace(self):
        guest = self.boot(self.disk("keys"), "keys")
        cycle = system_case.demo_cycle()
        self.wait_for(lambda: system_case.plays(guest.port_writes(), cycle, 4), "the show at boot", 120, guest)
        guest.wait_agent()

        guest.keys("spc")
        pressed = time.time()
        time.sleep(4)
        late = [(round(t - pressed, 2), b) for t, b in guest.port_writes() if t > pressed + 1.0]
        self.assertEqual(late, [], "writes more than a second after SPACE")

        # S, the new speed, ENTER: 15 is a multiplier of 5 in place of 10.
        guest.keys("s")
        self.wait_for(lambda: (lambda s: any(s.find(r, "Скорость фрагментов     ├") >= 0 for r in range(25)))(
            guest.screen()), "the speed dialog (the number blanked)", 20, guest)
        guest.type_text("15")
        guest.keys("ret")
        saved = time.time()
        self.wait_for(lambda: guest.out("cat %s/speed.qz4" % SHOW_DIR) == "1015\r\n", "speed.qz4 holding 1015", 20,
                      guest)
        writes = self.wait_for(lambda: (lambda w: w if len(w) >= 9 else None)(
            [(t, b) for t, b in guest.port_writes() if t > saved]), "the show running again", 30, guest)
        self.assertTrue(system_case.plays(writes, cycle, 8), writes)
        screen = guest.screen()
        self.assertTrue(any(screen.find(r, "Скорость фрагментов  15") >= 0 for r in range(25)),
                        "the main screen's new speed:\n" + "\n".join(screen.text(r)[:80] for r in range(25)))
        self.assertAlmostEqual(system_case.pace(writes[1:]), system_case.DEMO_PACE / 2, delta=0.06,
                               msg="half the pace of speed 30")


if __name__ == "__main__":
    sys.exit(unittest.main())
