"""The lamp port while the program runs: a port that could not be had at first
is taken up once it appears (after `modprobe ppdev` or joining group lp),
without a restart; standard error (the journal, under a service) names it
once with the reason its lamps are dark, and once more when it comes back.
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
        errors = self.path("stderr.txt")
        self.start(env={"GARLAND_FAKE_PARPORT_MISSING_WHILE": missing}, stderr=errors)
        self.wait_screen(lambda t: t[0].startswith(e2e.TITLE) and e2e.MAIN_FRAME_LABEL in t[2],
                         "the main screen")
        dark = ("garland: LPT1 (/dev/parport0) cannot be opened: No such file or directory; "
                "its lamps stay dark until it can be had\n")
        self.wait_until(lambda: read(errors) == dark, "the dark port named")
        # The show plays on the screen while the port is missing: nothing reaches it.
        start = self.fragment_number()
        self.wait_until(lambda: self.fragment_number() != start, "the show to play")
        self.assertEqual(self.port_log(), [])
        # Tried again once a second meanwhile, and named no more.
        time.sleep(2.5)
        self.assertEqual(read(errors), dark)
        os.remove(missing)
        appeared = time.monotonic()
        log = self.wait_port_writes(3, "the port taken up after it appeared")
        # Tried again at most once a second: taken up within about a second
        # (by the stand-in's clock, the moment of the first write).
        self.assertLess(self.port_times()[0][2] - appeared, 5.0)
        self.assertTrue(all(port == 0 for port, _ in log), log)
        shown = e2e.lamp_bytes(e2e.BASE_SHOW)
        self.assertTrue(all(byte in shown for _, byte in log), log)
        self.assertEqual(read(errors), dark + "garland: LPT1 (/dev/parport0) can be had now; "
                         "its lamps follow the show again\n")


def read(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return ""


if __name__ == "__main__":
    unittest.main()
