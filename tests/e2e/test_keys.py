"""The keys on the real program in tmux: keys typed at the rate of a held-down
key against the keyboard buffer of 15 (SPACE still stops the show within four
fragments, the editor's list stops when the key is let go), Ctrl+J kept apart
from ENTER and from the keypad's Enter in line input and in every
confirmation, and the editor's size notice in a 25-row window.
"""

import time
import unittest

import garland_e2e as e2e
from garland_e2e import BASE_SHOW, GarlandCase
from test_editor import EditorCase

# The rate of a held-down key.
REPEAT_INTERVAL = 1.0 / 30
# Speed 60 (multiplier 20): 300 steps x 20 x 50 us, 0.3 s a fragment.
SLOW_SETTINGS = b"1060\r\n"
LAMP_SHOW = "1000010000100001" * 4 + "11"
EXIT_QUESTION = "Закончить работу?"


class HeldKeyTest(GarlandCase):
    def hold(self, key, seconds, until=None):
        """Sends `key` at the repeat rate for `seconds` or until until() holds;
        the monotonic time of the first, in ns."""
        first = time.monotonic_ns()
        end = time.monotonic() + seconds
        while time.monotonic() < end and not (until and until()):
            self.session.send_keys(key)
            time.sleep(REPEAT_INTERVAL)
        return first

    def test_space_stops_the_show_within_four_fragments_after_a_held_key(self):
        self.need_fake_port()
        # No fragment writes 0: the first 0 is the lamps-off of a SPACE on the
        # stopped screen, the second SPACE that came through.
        self.write_data(show=LAMP_SHOW.encode() + b"\r\n", settings=SLOW_SETTINGS)
        self.start_main_screen()
        self.wait_show_running(0)
        # A key held for three seconds: some 75 keys, four read per fragment;
        # the buffer is full after about a second.
        self.hold("x", 3.0)
        space = self.hold("Space", 5.0, until=lambda: any(b == 0 for _, b in self.port_log()))
        written = [(b, t) for _, b, t in self.port_times() if t * 1e9 > space]
        played = next(i for i, (b, _) in enumerate(written) if b == 0)
        self.assertLessEqual(played, 4, "fragments played after SPACE was first pressed")

    def test_the_editor_list_stops_soon_after_the_key_is_let_go(self):
        self.write_data(show=("0000" * 400).encode() + b"\r\n")
        self.start_main_screen(rows=43)
        self.stop_show()
        self.session.send_keys("e")
        self.wait_screen(lambda t: e2e.EDITOR_HEADER in t[0], "the editor")
        self.hold("Down", 2.0)
        rows = self.settle(ms=600)
        top = rows[2][4:8].strip()
        self.assertGreater(int(top), 10, "the list moved while the key was held")
        time.sleep(1.0)
        self.assertEqual(self.screen()[2][4:8].strip(), top, "the list still moves")


class CtrlJTest(EditorCase):
    """Ctrl+J changes nothing in line input and answers no confirmation; the
    keypad's Enter is ENTER and its digits type digits."""

    def settled_rows(self):
        return e2e.without_clock(self.settle())

    def test_speed_entry(self):
        self.start_main_screen()
        self.stop_show()
        self.session.send_keys("s")
        self.wait_screen(lambda t: t[13][28:32] == "    ", "the speed field cleared")
        self.session.send_keys("KP1", "C-j", "KP2")
        self.wait_screen(lambda t: t[13][28:30] == "12", "12 typed, Ctrl+J between")
        self.assertEqual(self.read_file("speed.qz4"), e2e.FAST_SETTINGS)
        self.session.send_keys("KPEnter")
        self.wait_screen(lambda t: t[13][6:33] == "┤ Скорость фрагментов  12 ├",
                         "the main screen with the new speed")
        self.assertEqual(self.read_file("speed.qz4"), b"1012\r\n")

    def test_edit_replacement(self):
        self.enter_editor()
        self.session.send_keys("r")
        self.wait_prompt(20, 38, "No. фрагмента - ")
        self.session.send_keys("KP1", "KPEnter")
        self.wait_prompt(22, 37, "Введите замену - ")
        self.session.send_keys("0", "1", "C-j", "1", "0")
        self.wait_screen(lambda t: t[21][53:57] == "0110", "the replacement typed")
        self.assertEqual(self.show_file(), BASE_SHOW.encode() + b"\r\n", "ended by Ctrl+J")
        self.session.send_keys("KPEnter")
        self.wait_editor()
        self.assertEqual(self.show_file(), (BASE_SHOW[:4] + "0110" + BASE_SHOW[8:]).encode() +
                         b"\r\n")

    def test_delete_one_and_delete_all(self):
        small = "1111000011110000"
        self.enter_editor(show=small)
        self.session.send_keys("DC")
        self.wait_prompt(23, 38, "No. фрагмента - ")
        self.session.send_keys("KP2", "KPEnter")
        self.wait_screen(lambda t: "Удалить  2  фрагмент?" in t[28], "the delete question")
        before = self.settled_rows()
        self.session.send_keys("C-j")
        self.assertEqual(self.settled_rows(), before)
        self.assertEqual(self.show_file(), small.encode() + b"\r\n")
        self.session.send_keys("KPEnter")
        self.wait_editor()
        deleted = small[:8] + small[12:]
        self.assertEqual(self.show_file(), deleted.encode() + b"\r\n")

        self.session.send_keys("DC")
        self.wait_prompt(23, 38, "No. фрагмента - ")
        self.session.send_keys("KP-", "KP1", "KPEnter")
        self.wait_screen(lambda t: "Вы точно хотите удалить данные файла!?" in t[24],
                         "the question")
        before = self.settled_rows()
        self.session.send_keys("C-j")
        self.assertEqual(self.settled_rows(), before)
        self.assertEqual(self.show_file(), deleted.encode() + b"\r\n")
        self.session.send_keys("KPEnter")
        self.wait_editor()
        self.assertEqual(self.show_file(), BASE_SHOW.encode() + b"\r\n")

    def test_exit_confirmation(self):
        self.start_main_screen()
        self.stop_show()
        self.session.send_keys("Escape")
        self.wait_screen(lambda t: EXIT_QUESTION in t[16], "the exit question")
        before = self.settled_rows()
        self.session.send_keys("C-j")
        self.assertEqual(self.settled_rows(), before)
        self.assertIsNone(self.session.exit_status(timeout=0.3), "Ctrl+J ended the program")
        self.session.send_keys("KPEnter")
        self.assertEqual(self.session.exit_status(), 0)


class SizeNoticeTest(GarlandCase):
    def test_escape_or_q_on_the_editors_notice_goes_back_to_the_main_screen(self):
        self.need_fake_port()
        for key in ("Escape", "q"):
            with self.subTest(key=key):
                self.fresh_run()
                self.start_main_screen(rows=25)
                self.stop_show()
                self.session.send_keys("e")
                rows = self.wait_settled(lambda t: t[0].startswith("garland needs"), "the notice")
                self.assertEqual(rows[0].rstrip(),
                                 "garland needs a terminal of at least 80 x 43 (now 80 x 25)")
                self.assertEqual(rows[1].rstrip(), e2e.EDITOR_NOTICE_KEYS)
                # Keys without a role there change nothing, now or later.
                for other in ("r", "Down", "C-c", "x"):
                    self.session.send_keys(other)
                self.assertEqual(self.settle(), rows)
                count = len(self.port_log())
                self.session.send_keys(key)
                self.wait_screen(lambda t: t[0].startswith(e2e.TITLE) and
                                 e2e.MAIN_FRAME_LABEL in t[2], "the main screen")
                self.wait_show_running(count)  # a new show
                # A larger window brings nothing typed on the notice back: the
                # show plays on under the main screen.
                self.session.resize(43, 80)
                self.wait_show_running(len(self.port_log()))
                rows = self.screen()
                self.assertTrue(rows[0].startswith(e2e.TITLE), "\n".join(rows))
                self.assertIn(e2e.MAIN_FRAME_LABEL, rows[2])

    def test_escape_on_the_main_screens_notice_opens_the_exit_question_once_it_fits(self):
        self.start_main_screen(rows=25)
        self.stop_show()
        self.session.resize(20, 80)
        rows = self.wait_settled(lambda t: t[0].startswith("garland needs"), "the notice")
        self.assertEqual([r for r in rows[1:] if r.strip()], [], "no keys named")
        self.session.send_keys("Escape")
        self.assertEqual(self.settle(), rows)
        self.session.resize(25, 80)
        self.wait_screen(lambda t: EXIT_QUESTION in t[16], "the exit question")


if __name__ == "__main__":
    unittest.main()
