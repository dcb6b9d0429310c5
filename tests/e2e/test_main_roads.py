"""The operator's main roads on the main screen of the real program: the show
starts by itself and its lamp bytes reach LPT1, SPACE stops it with the last
pattern lit and on the stopped screen switches the lamps off and starts anew,
"0" plays again without a redraw, keys without a role do nothing, and the
clock box shows the date and time.
"""

import shutil
import time
import unittest

import garland_e2e as e2e
from garland_e2e import GarlandCase, LAMP_OFF, LAMP_ON

# Four lamp fragments and a left-over of two characters: one cycle writes
# 1, 2, 4, 8 and 3, never 0, so a 0 in the port log is always "lamps off".
NO_ZERO_SHOW = "100001000010000111"
NO_ZERO_BYTES = [1, 2, 4, 8, 3]


class ShowTest(GarlandCase):
    def test_show_starts_by_itself_and_writes_the_base_show_to_lpt1(self):
        self.need_fake_port()
        self.start_main_screen()
        cycle = e2e.lamp_bytes(e2e.BASE_SHOW)
        self.assertEqual(cycle[:13], [1, 2, 4, 8, 1, 2, 4, 8, 1, 2, 4, 8, 1])
        self.assertEqual(cycle[-1], 0)  # the empty entry 28 ends every cycle
        log = self.wait_port_writes(len(cycle) + 4, "a cycle and a half of the show")
        self.assertEqual({port for port, _ in log}, {0}, "every byte goes to LPT1")
        # The second cycle starts again at entry 0.
        self.assertEqual([b for _, b in log[:len(cycle) + 4]], cycle + cycle[:4])
        # The fragment number follows the show.
        seen = set()
        self.wait_screen(lambda t: seen.add(self.fragment_number(t)) or len(seen) >= 3,
                         "the fragment number to advance")
        rows = self.screen()
        self.assertEqual(rows[10][9:25], "Всего фр. -   27")

    def test_space_stops_with_the_last_pattern_and_again_switches_off_and_restarts(self):
        self.need_fake_port()
        self.write_data(show=NO_ZERO_SHOW.encode() + b"\r\n")
        self.start_main_screen()
        self.wait_show_running(0)
        rows = self.stop_show()
        log = self.port_log()
        last = log[-1][1]
        self.assertNotIn(0, [b for _, b in log], "no lamps-off byte while playing")
        # The strip shows the pattern of the last byte, four times over, in its colours.
        strip = self.lamp_strip(rows)
        expected = "".join(LAMP_ON if last & (1 << k) else LAMP_OFF for k in range(4)) * 4
        self.assertEqual(strip, expected, "last byte %d" % last)
        cells = self.cells()[7][9:25]
        for cell in cells:
            self.assertEqual((cell.fg, cell.bg), (4, 7) if cell.char == LAMP_ON else (8, 7))
        # Stopped for good: nothing more reaches the port.
        time.sleep(0.5)
        self.assertEqual(len(self.port_log()), len(log))

        # SPACE on the stopped screen: lamps off, then a new show from entry 0.
        self.session.send_keys("Space")
        after = self.wait_show_running(len(log) + 3)[len(log):]
        self.assertEqual([b for _, b in after[:6]], [0] + NO_ZERO_BYTES)
        self.assertEqual({p for p, _ in after}, {0})

    def test_zero_plays_again_and_its_space_starts_a_new_show_at_once(self):
        self.need_fake_port()
        # The keypad's 0 types the digit too (the keypad is in numeric mode).
        for key in ("0", "KP0"):
            with self.subTest(key=key):
                self.fresh_run()
                self.play_again_with(key)

    def play_again_with(self, key):
        self.write_data(show=NO_ZERO_SHOW.encode() + b"\r\n")
        self.start_main_screen()
        self.wait_show_running(0)
        self.stop_show()
        idle = len(self.port_log())

        self.session.send_keys(key)
        log = self.wait_show_running(idle + 3)
        # No lamps-off byte in front: the new show starts with entry 0.
        self.assertEqual([b for _, b in log[idle:idle + 5]], NO_ZERO_BYTES)
        self.assertIn(e2e.MAIN_FRAME_LABEL, self.screen()[2])

        # The SPACE that stops this show also switches the lamps off and starts
        # another one through the main screen: the show goes on playing.
        self.session.send_keys("Space")
        log = self.wait_until(lambda: (lambda l: l if 0 in [b for _, b in l[idle:]] else None)(
            self.port_log()), "the lamps-off byte")
        off = idle + [b for _, b in log[idle:]].index(0)
        log = self.wait_port_writes(off + 6, "the show after the lamps-off byte")
        self.assertEqual([b for _, b in log[off + 1:off + 6]], NO_ZERO_BYTES)
        self.wait_show_running(len(log))
        # A second SPACE stops that show for good.
        rows = self.stop_show()
        still = len(self.port_log())
        time.sleep(0.4)
        self.assertEqual(len(self.port_log()), still)
        self.assertEqual(self.lamp_strip(rows),
                         "".join(LAMP_ON if self.port_log()[-1][1] & (1 << k) else LAMP_OFF
                                 for k in range(4)) * 4)

    def test_zero_reloads_the_file_but_keeps_the_screen(self):
        self.need_fake_port()
        self.write_data(show=NO_ZERO_SHOW.encode() + b"\r\n")
        rows = self.start_main_screen()
        # 18 characters: group count 4.5, the total shows 3.5 in a whole field.
        self.wait_screen(lambda t: t[10][9:25] == "Всего фр. -    4", "the fragment total")
        self.wait_show_running(0)
        self.stop_show()
        idle = len(self.port_log())

        # The show is changed behind the program's back; "0" reads it again.
        self.write_data(show=b"00111100\r\n")
        self.session.send_keys("0")
        log = self.wait_show_running(idle + 4)
        self.assertEqual([b for _, b in log[idle:idle + 4]], [12, 3, 0, 12])
        # Without a redraw the total still shows the old show's.
        self.assertEqual(self.screen()[10][9:25], "Всего фр. -    4")
        # SPACE ends that show through the main screen, which is drawn anew and
        # now shows the total of the show read by "0".
        self.session.send_keys("Space")
        self.wait_screen(lambda t: t[10][9:25] == "Всего фр. -    1", "the new total")

    def test_an_empty_show_plays_lamps_off(self):
        self.need_fake_port()
        self.write_data(show=b"\r\n")
        self.start_main_screen()
        self.wait_screen(lambda t: t[10][9:25] == "Всего фр. -   -1", "the fragment total -1")
        log = self.wait_port_writes(5, "the empty entry's writes")
        self.assertEqual(set(log), {(0, 0)})
        self.stop_show()
        self.assertEqual(self.fragment_number(), 0)

    def test_keys_without_a_role_change_nothing(self):
        self.need_fake_port()
        self.write_data(show=NO_ZERO_SHOW.encode() + b"\r\n")
        self.start_main_screen()
        self.wait_show_running(0)
        before = e2e.without_clock(self.stop_show())
        count = len(self.port_log())
        for key in ("t", "T", "x", "Up", "Left", "F1", "NPage", "Tab", "BSpace"):
            self.session.send_keys(key)
        rows = self.settle(ms=500)
        self.assertEqual(e2e.without_clock(rows), before)
        self.assertEqual(len(self.port_log()), count)
        self.assertFalse(self.session.bell_flag())
        # The idle loop still answers: "0" plays again.
        self.session.send_keys("0")
        self.wait_show_running(count)


@unittest.skipUnless(shutil.which("faketime"), "faketime is not available")
class ClockBoxTest(GarlandCase):
    def clock_env(self):
        # The monotonic clock stays real, so the program's pauses still pass.
        return {"TZ": "UTC", "DONT_FAKE_MONOTONIC": "1"}

    def test_frozen_date_and_time_in_their_places_and_colours(self):
        self.start(env=self.clock_env(),
                   command=["faketime", "-f", "2023-01-05 07:04:09", self.binary])
        # The show plays on, so wait for the box's last row rather than a still screen.
        rows = self.wait_screen(lambda t: t[0].startswith(e2e.TITLE) and "07:04:09" in t[4] and
                                t[5][57:73] == "└──────────────┘", "the clock box")
        self.assertEqual(rows[3][60:70], "05.01.2023")
        self.assertEqual(rows[4][61:69], "07:04:09")
        self.assertEqual(rows[2][57:73], "┌──────────────┐")
        self.assertEqual(rows[5][57:73], "└──────────────┘")
        cells = self.cells()
        for r, first, last in ((4, 61, 70), (5, 62, 69)):
            for c in range(first, last + 1):
                cell = cells[r - 1][c - 1]
                self.assertEqual((cell.fg, cell.bg), (1, 7), "row %d column %d" % (r, c))

    def test_running_clock_advances_on_the_idle_screen(self):
        self.start(env=self.clock_env(), command=["faketime", "2023-01-05 23:59:58", self.binary])
        self.wait_screen(lambda t: t[0].startswith(e2e.TITLE) and "05.01.2023" in t[3],
                         "the clock box")
        self.session.send_keys("Space")
        # Past midnight both lines change: the date is rebuilt from the clock too.
        rows = self.wait_screen(lambda t: t[3][60:70] == "06.01.2023", "the next day")
        self.assertRegex(rows[4][61:69], r"00:00:0\d")


if __name__ == "__main__":
    unittest.main()
