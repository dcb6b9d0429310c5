"""`systemctl stop garland@tty1`: the lamps off within a second, the unit
inactive, the console cleared and the login prompt back on request."""

import sys
import time
import unittest

import system_case
from system_case import UNIT, SystemCase


class StopTest(SystemCase):
    def test_stop_puts_the_lamps_out_and_hands_the_console_back(self):
        guest = self.boot(self.disk("stop"), "stop")
        cycle = system_case.demo_cycle()
        self.wait_for(lambda: system_case.plays(guest.port_writes(), cycle, 4), "the show at boot", 120, guest)
        guest.wait_agent()

        asked = time.time()
        guest.run("systemctl stop %s" % UNIT)
        time.sleep(1.5)
        writes = guest.port_writes()
        last_time, last_byte = writes[-1]
        self.assertEqual(last_byte, 0, "the lamps off")
        self.assertLess(last_time - asked, 1.0, "within a second of the stop")
        self.assertEqual(guest.run("systemctl is-active %s" % UNIT, check=False)[1].strip(), "inactive")

        screen = guest.screen()
        self.assertTrue(all(set(row) <= set(screen.glyphs(" ")) for row in screen.grid),
                        "tty1 cleared:\n" + "\n".join(screen.text(r) for r in range(5)))
        guest.run("systemctl start getty@tty1")
        self.wait_for(lambda: any(guest.screen().find(r, "login:") >= 0 for r in range(10)),
                      "the login prompt on tty1", 30, guest)
        self.assertEqual(guest.port_writes()[-1], (last_time, 0), "nothing written since")


if __name__ == "__main__":
    sys.exit(unittest.main())
