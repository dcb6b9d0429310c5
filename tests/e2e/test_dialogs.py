"""The dialogs of the main screen on the real program: the port dialog (the
port box, the settings file and where the next show's bytes go), the speed
dialog (a refused entry, the stored speed text, the new pace) and the exit
confirmation (ESC returns, ENTER switches the lamps off and ends with 0).
"""

import unittest

import garland_e2e as e2e
from garland_e2e import GarlandCase, ShellCase

NO_ZERO_SHOW = b"100001000010000111\r\n"  # one cycle writes 1, 2, 4, 8, 3
PORT_TITLE = "┤ Изменение порта выхода ├"
PORT_CHOICES = "Нажмите: 1 - LPT1, 2 - LPT2, 3 - LPT3, ESC - отказ"
KEY_HELP = "Назначение клавиш:"


def port_box(rows):
    return rows[10][57:74]


class PortDialogTest(GarlandCase):
    def open_dialog(self):
        self.session.send_keys("p")
        rows = self.wait_settled(lambda t: PORT_TITLE in t[17], "the port dialog")
        self.assertEqual(rows[17][8:34], PORT_TITLE)
        self.assertEqual(rows[18][9:59], PORT_CHOICES)
        cells = self.cells()[18]
        # The keys stand out in bright white, the rest is light grey, on black.
        for c, fg in ((19, 15), (20, 7), (29, 15), (39, 15), (49, 15), (52, 7)):
            self.assertEqual((cells[c - 1].fg, cells[c - 1].bg), (fg, 0), "column %d" % c)
        return rows

    CASES = (
        # (settings at start, key, port box after, settings after, device port after)
        (b"1003\r\n", "2", "Порт выхода: LPT2", b"2003\r\n", 1),
        (b"1003\r\n", "3", "Порт выхода: LPT3", b"3003\r\n", 2),
        (b"2003\r\n", "1", "Порт выхода: LPT1", b"1003\r\n", 0),
    )

    def test_a_digit_changes_the_port_box_the_file_and_the_next_show(self):
        self.need_fake_port()
        for settings, key, box, saved, device in self.CASES:
            with self.subTest(key=key, settings=settings):
                self.fresh_run()
                self.write_data(show=NO_ZERO_SHOW, settings=settings)
                self.start_main_screen()
                before_port = {b"1": 0, b"2": 1, b"3": 2}[settings[:1]]
                self.assertEqual({p for p, _ in self.wait_show_running(0)}, {before_port})
                self.stop_show()
                count = len(self.port_log())
                self.open_dialog()
                # Keys without a role leave the dialog waiting.
                for ignored in ("4", "0", "x", "Up", "Enter"):
                    self.session.send_keys(ignored)
                rows = self.settle()
                self.assertEqual(rows[17][8:34], PORT_TITLE)
                self.assertEqual(self.read_file("speed.qz4"), settings)

                self.session.send_keys(key)
                rows = self.wait_settled(lambda t: KEY_HELP in t[17], "the key help back")
                self.assertEqual(port_box(rows), box)
                self.assertNotIn(PORT_TITLE, "".join(rows))
                self.assertEqual(self.read_file("speed.qz4"), saved)
                # Back on the idle screen: no new show until SPACE.
                self.settle()
                self.assertEqual(len(self.port_log()), count)
                self.session.send_keys("Space")
                log = self.wait_port_writes(count + 6, "the show on the new port")[count:]
                self.assertEqual(log[:6], [(device, b) for b in [0, 1, 2, 4, 8, 3]])

    def test_escape_leaves_port_and_file_as_they_were(self):
        self.need_fake_port()
        self.write_data(show=NO_ZERO_SHOW)
        self.start_main_screen()
        self.wait_show_running(0)
        before = e2e.without_clock(self.stop_show())
        count = len(self.port_log())
        self.open_dialog()
        self.session.send_keys("Escape")
        rows = self.wait_settled(lambda t: KEY_HELP in t[17], "the key help back")
        self.assertEqual(e2e.without_clock(self.settle()), before)
        self.assertEqual(port_box(rows), "Порт выхода: LPT1")
        self.assertEqual(self.read_file("speed.qz4"), e2e.FAST_SETTINGS)
        self.assertEqual(len(self.port_log()), count)
        self.session.send_keys("Space")
        self.assertEqual({p for p, _ in self.wait_show_running(count)[count:]}, {0})


class SpeedDialogTest(GarlandCase):
    def open_dialog(self):
        self.session.send_keys("s")
        return self.wait_screen(lambda t: t[13][28:32] == "    ", "the speed field cleared")

    def type_entry(self, text):
        self.session.send_literal(text)
        self.wait_screen(lambda t: text in "".join(t[13:]), "the typed entry")
        self.session.send_keys("Enter")

    def test_refused_entry_then_accepted_entry(self):
        self.need_fake_port()
        self.write_data(show=NO_ZERO_SHOW)
        self.start_main_screen()
        self.wait_show_running(0)
        self.stop_show()
        count = len(self.port_log())
        self.open_dialog()
        cells = self.cells()
        self.assertEqual((cells[13][28].fg, cells[13][28].bg), (1, 7), "cleared in blue on grey")

        self.type_entry("1,5")
        rows = self.wait_settled(lambda t: t[15].startswith("Redo from start"), "Redo from start")
        # One row is left between the typed line and the message.
        self.assertEqual(rows[13][28:31], "1,5")
        self.assertEqual(self.read_file("speed.qz4"), e2e.FAST_SETTINGS)
        self.assertEqual(len(self.port_log()), count)

        # The new entry is typed on the row below the message.
        self.session.send_literal("45")
        rows = self.wait_screen(lambda t: t[16].startswith("45"), "the second entry")
        self.session.send_keys("Enter")
        rows = self.wait_screen(lambda t: t[13][6:33] == "┤ Скорость фрагментов  45 ├",
                                "the main screen with the new speed")
        self.assertNotIn("Redo from start", "".join(rows))
        self.assertEqual(self.read_file("speed.qz4"), b"1045\r\n")
        # A new show is playing.
        self.wait_show_running(count)

    CASES = (
        # (entry, settings file after, speed field after)
        ("5", b"1005\r\n", "  5"),
        ("150", b"1150\r\n", "150"),
    )

    def test_entries_are_stored_in_three_digits(self):
        for entry, saved, field in self.CASES:
            with self.subTest(entry=entry):
                self.fresh_run()
                self.write_data(show=NO_ZERO_SHOW, settings=e2e.FAST_SETTINGS)
                self.start_main_screen()
                self.stop_show()
                self.open_dialog()
                self.type_entry(entry)
                self.wait_until(lambda: self.read_file("speed.qz4") == saved, "the saved speed")
                # The label is drawn whole again around the new speed.
                self.wait_screen(lambda t: t[13][6:33] == "┤ Скорость фрагментов %s ├" % field,
                                 "the main screen with speed %s" % entry)

    def test_a_long_number_typed_fast_is_read_whole(self):
        """260 digits in bursts of 32, faster than they are read: the line
        takes 255 of them and beeps for the other five; an entry that long is
        asked again, and the next one is saved."""
        self.write_data(show=NO_ZERO_SHOW)
        self.start_main_screen()
        self.stop_show()
        self.open_dialog()
        self.settle()
        recording = self.path("terminal-output")
        self.session.record_output(recording)
        digits = "".join("1234567890"[k % 10] for k in range(260))
        for at in range(0, len(digits), 32):
            self.session.send_literal(digits[at:at + 32])
        self.settle(ms=600)
        self.session.send_keys("Enter")
        self.wait_settled(lambda t: t[13][28:32] == "    ", "the entry asked again")
        with open(recording, "rb") as f:
            self.assertEqual(f.read().count(b"\x07"), 5)
        self.assertEqual(self.read_file("speed.qz4"), e2e.FAST_SETTINGS)
        self.type_entry("45")
        e2e.poll(lambda: self.read_file("speed.qz4") == b"1045\r\n", 10.0, "the saved speed")

    def test_too_long_entry_is_asked_again_without_a_message(self):
        self.write_data(show=NO_ZERO_SHOW)
        self.start_main_screen()
        self.stop_show()
        self.open_dialog()
        self.type_entry("12345")
        # Asked again in place: columns 29-32 cleared, the fifth character stays.
        rows = self.wait_settled(lambda t: t[13][28:33] == "    5", "the entry asked again")
        self.assertNotIn("Redo from start", "".join(rows))
        self.assertEqual(self.read_file("speed.qz4"), e2e.FAST_SETTINGS)
        self.type_entry("6")
        rows = self.wait_screen(lambda t: t[13][6:33] == "┤ Скорость фрагментов   6 ├",
                                "the main screen with speed 6")
        self.assertEqual(self.read_file("speed.qz4"), b"1006\r\n")


class ExitDialogTest(ShellCase):
    def open_dialog(self):
        self.session.send_keys("Escape")
        rows = self.wait_settled(lambda t: "Закончить работу?" in t[16], "the exit question")
        self.assertEqual(rows[16][32:49], "Закончить работу?")
        self.assertEqual(rows[17][26:54], "<ENTER> - да     <ESC> - нет")
        cells = self.cells()
        self.assertEqual((cells[16][32].fg, cells[16][32].bg), (14, 4))
        self.assertEqual((cells[17][27].fg, cells[17][27].bg), (15, 4))  # the E of ENTER
        return rows

    def test_escape_returns_to_the_idle_screen_unchanged(self):
        self.need_fake_port()
        self.write_data(show=NO_ZERO_SHOW)
        self.start_main_screen_in_shell()
        self.wait_show_running(0)
        before = e2e.without_clock(self.stop_show())
        count = len(self.port_log())
        self.open_dialog()
        for ignored in ("x", "Up", "Space", "0"):
            self.session.send_keys(ignored)
        rows = self.settle()
        self.assertIn("Закончить работу?", rows[16])
        self.assertEqual(len(self.port_log()), count)
        self.session.send_keys("Escape")
        self.wait_screen(lambda t: KEY_HELP in t[17], "the key help back")
        self.assertEqual(e2e.without_clock(self.settle()), before)
        self.assertEqual(len(self.port_log()), count, "the lamps are left as they were")
        # The idle loop goes on: the question can be asked again.
        self.open_dialog()

    def test_enter_switches_the_lamps_off_and_ends_with_zero(self):
        self.need_fake_port()
        # The keypad's Enter answers like the main one.
        for key in ("Enter", "KPEnter"):
            with self.subTest(key=key):
                self.fresh_run()
                self.write_data(show=NO_ZERO_SHOW)
                self.start_main_screen_in_shell()
                self.wait_show_running(0)
                self.stop_show()
                count = len(self.port_log())
                self.open_dialog()
                self.session.send_keys(key)
                self.assert_terminal_restored(0)
                self.assertEqual(self.port_log()[count:], [(0, 0)])


if __name__ == "__main__":
    unittest.main()
