"""The lamps on the lines of a GPIO chip (--output=gpio), through the
stand-in chip fake_gpiochip preloaded in place of the kernel's character
devices: the lines follow the show's lamp bits, with and without
--active-low; SPACE stops them where the show left them; every ending drives every line off
before it lets the lines go; lines that cannot be had are named once.
"""

import os
import signal
import stat
import time
import unittest

from garland_e2e import ShellCase, lamp_bytes, find_run

# One cycle lights 1, 2, 4, 8, 3: every byte lights a lamp.
LIT_SHOW = b"2090100001000010000111\r\n"
LINES = (17, 27, 22, 23)  # the README's board: D0 on line 17
LINES_OPTION = "--gpio-lines=17,27,22,23"
EXIT_QUESTION = "Закончить работу?"


class GpioTest(ShellCase):
    def setUp(self):
        super().setUp()
        self.fake_chip = os.environ.get("GARLAND_FAKE_GPIOCHIP", "")
        if not self.fake_chip:
            self.skipTest("the fake_gpiochip library was not built")
        self.program = self.binary
        self.write_data(show=LIT_SHOW)

    def new_run(self):
        self.fresh_run()
        self.write_data(show=LIT_SHOW)

    @property
    def gpio_log(self):
        return self.path("gpio.log")

    @property
    def errors(self):
        return self.path("errors.txt")

    def start_with(self, *options, env=None):
        """The program from the shell, with `options` after --output=gpio."""
        wrapper = self.path("garland-gpio")
        with open(wrapper, "w") as f:
            f.write('#!/bin/sh\nexec "%s" --output=gpio %s 2>>"%s"\n'
                    % (self.program, " ".join(options), self.errors))
        os.chmod(wrapper, os.stat(wrapper).st_mode | stat.S_IXUSR)
        self.binary = wrapper
        extra = {"LD_PRELOAD": self.fake_chip, "GARLAND_FAKE_GPIO_LOG": self.gpio_log}
        extra.update(env or {})
        return self.start_main_screen_in_shell(env=extra)

    def events(self):
        """[(kind, {line: level})] from the chip's log; requests and releases
        with the lines at None."""
        try:
            with open(self.gpio_log) as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return []
        out = []
        for line in lines:
            parts = line.split()
            if parts[0] == "levels":
                out.append(("levels", {int(o): int(v) for o, v in
                                       (p.split("=") for p in parts[2:-1])}))
            else:
                out.append((parts[0], {int(o): None for o in parts[2:]}))
        return out

    def levels(self):
        return [lines for kind, lines in self.events() if kind == "levels"]

    def wait_levels(self, count, what):
        return self.wait_until(lambda: self.levels() if len(self.levels()) >= count else None,
                               what)

    @staticmethod
    def as_byte(lines, active_low=False):
        """The lamp bits the line levels show."""
        return sum((lines[o] ^ active_low) << k for k, o in enumerate(LINES))

    def errors_text(self):
        try:
            with open(self.errors) as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def test_the_lines_follow_the_lamp_bits(self):
        for active_low in (False, True):
            with self.subTest(active_low=active_low):
                if active_low:
                    self.new_run()
                self.start_with(LINES_OPTION, *(["--active-low"] if active_low else []))
                levels = self.wait_levels(12, "two cycles of the show on the lines")
                self.assertEqual(self.events()[0][0], "request")
                self.assertEqual(sorted(self.events()[0][1]), sorted(LINES))
                # Off from the request on: low lines, or high ones when active-low.
                self.assertEqual(set(levels[0].values()), {1 if active_low else 0})
                shown = [self.as_byte(lines, active_low) for lines in levels[1:]]
                cycle = lamp_bytes(LIT_SHOW.decode().strip())
                self.assertNotEqual(find_run(shown, cycle + cycle), -1, shown)
                self.stop_show_on_the_lines(active_low)
                self.session.send_keys("Escape")
                self.wait_settled(lambda t: EXIT_QUESTION in t[16], "the exit question")
                self.session.send_keys("Enter")
                self.assert_terminal_restored(0)
                self.assert_off_then_released(active_low)
                self.assertEqual(self.errors_text(), "")

    def stop_show_on_the_lines(self, active_low):
        """SPACE stops the lines where the show left them, lit."""
        self.session.send_keys("Space")
        self.wait_until(self.lines_still, "the lines to stop changing")
        self.assertNotEqual(self.as_byte(self.levels()[-1], active_low), 0)

    def lines_still(self):
        before = len(self.levels())
        self.settle(ms=300)
        return len(self.levels()) == before

    def assert_off_then_released(self, active_low):
        events = self.events()
        self.assertEqual(events[-1][0], "release", events[-3:])
        self.assertEqual(sorted(events[-1][1]), sorted(LINES))
        self.assertEqual(events[-2][0], "levels")
        self.assertEqual(self.as_byte(events[-2][1], active_low), 0, events[-3:])

    def test_a_signal_from_outside_leaves_every_line_off(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=sig.name):
                self.new_run()
                self.start_with(LINES_OPTION, "--active-low")
                self.wait_levels(4, "the show on the lines")
                os.kill(self.garland_pid(), sig)
                self.assert_terminal_restored(128 + sig)
                # The lines were still lit; the ending put them out. The kernel
                # lets them go with the process, keeping the last level.
                last = self.levels()[-1]
                self.assertEqual(self.as_byte(last, active_low=True), 0, self.events()[-3:])
                self.assertEqual(set(last.values()), {1})

    def test_lines_that_cannot_be_had_are_named_once(self):
        self.start_with(LINES_OPTION, env={"GARLAND_FAKE_GPIO_FAIL": "access"})
        # The show goes on without its lamps, trying the lines every second.
        self.wait_until(lambda: self.errors_text(), "the lines named on standard error")
        time.sleep(2.2)  # two more tries
        self.assertEqual(self.errors_text(),
                         "garland: LPT1: the lines 17,27,22,23 of /dev/gpiochip0 cannot be had: "
                         "Permission denied (tried again every second)\n")
        self.assertEqual(self.events(), [])
        first = self.fragment_number()
        self.wait_until(lambda: self.fragment_number() not in (None, first), "the show going on")


if __name__ == "__main__":
    unittest.main()
