"""The lamp port while the program runs: a port that could not be had at first
is taken up once it appears (after `modprobe ppdev` or joining group lp),
without a restart.
"""

import os
import time
import unittest

import garland_e2e as e2e


class PortAppearsTest(e2e.GarlandCase):
    def test_a_port_that_appears_is_taken_up_while_the_show_plays(self):
        self.need_fake_port()
        missing = self.path("no-port-yet")
        with open(missing, "w"):
            pass
        self.start_main_screen(env={"GARLAND_FAKE_PARPORT_MISSING_WHILE": missing})
        # The show plays on the screen while the port is missing: nothing reaches it.
        start = self.fragment_number()
        self.wait_until(lambda: self.fragment_number() != start, "the show to play")
        self.assertEqual(self.port_log(), [])
        os.remove(missing)
        appeared = time.monotonic()
        log = self.wait_port_writes(3, "the port taken up after it appeared")
        # Tried again at most once a second: taken up within about a second
        # (by the stand-in's clock, the moment of the first write).
        self.assertLess(self.port_times()[0][2] - appeared, 5.0)
        self.assertTrue(all(port == 0 for port, _ in log), log)
        shown = e2e.lamp_bytes(e2e.BASE_SHOW)
        self.assertTrue(all(byte in shown for _, byte in log), log)


if __name__ == "__main__":
    unittest.main()
