"""The fragment editor on the real program in a 43-row window: entering it,
the list and its scrolling keys, the edit, add and delete dialogs with the
fragment file after each, the whole-file deletion back to the base show, and
Q back to the main screen, where the changed show plays.
"""

import unittest

import garland_e2e as e2e
from garland_e2e import BASE_SHOW, GarlandCase

BLANK_ROW = "│            │"
EDITOR_HELP = "┤ Управляющие клавиши ├"


def list_row(number, fragment):
    """Columns 4-17 of the list row of a fragment made of the digits 0, 1 and 2."""
    cells = list(BLANK_ROW)
    cells[1:5] = "%4d" % number
    for j, ch in enumerate(fragment, 1):
        if ch == "2":
            text = " %d " % int(fragment[-3:])
            for i, c in enumerate(text):
                if 7 + j + i < len(cells):
                    cells[7 + j + i] = c
            break
        if ch in "01":
            cells[6 + j] = e2e.LAMP_ON if ch == "1" else e2e.LAMP_OFF
    return "".join(cells)


def listed_numbers(rows):
    """The fragment numbers on the list rows 3, 5, ..., 39 (None where blank)."""
    out = []
    for r in range(3, 40, 2):
        text = rows[r - 1][4:8].strip()
        out.append(int(text) if text else None)
    return out


class EditorCase(GarlandCase):
    def enter_editor(self, show=BASE_SHOW):
        self.write_data(show=show.encode() + b"\r\n")
        self.start_main_screen(rows=43)
        self.stop_show()
        self.session.send_keys("e")
        return self.wait_editor()

    def wait_editor(self, first=0):
        """Waits for the key loop of the editor with fragment `first` on top."""
        def ready(t):
            # The key-help panel is whole again only when no dialog covers it.
            return (e2e.EDITOR_HEADER in t[0] and EDITOR_HELP in t[14] and
                    "Ins - добавление фрагмента" in t[18] and
                    "R  - редактирование фрагмента" in t[24] and "Сдвиг файла:" in t[28] and
                    (first is None or listed_numbers(t)[0] == first))

        self.wait_screen(ready, "the editor's list")
        return self.settle()

    def count_box(self, rows):
        return rows[6][21:49]

    def assert_list(self, rows, show, first):
        """The list box shows the fragments of `show` from `first` on, as many as fit."""
        entries = [show[4 * k:4 * k + 4] for k in range(len(show) // 4)]
        last = len(show) / 4 - 1
        shown = [n for n in range(first, first + 19) if n <= last]
        for i, r in enumerate(range(3, 40, 2)):
            expected = list_row(shown[i], entries[shown[i]]) if i < len(shown) else BLANK_ROW
            self.assertEqual(rows[r - 1][3:17], expected, "list row %d" % r)
        for r in range(4, 40, 2):
            self.assertEqual(rows[r - 1][3:17], BLANK_ROW, "row %d between fragments" % r)

    def answer(self, text, row, column):
        """Types `text` where a prompt waits on `row` from `column` and ENTER."""
        if text:
            # As bytes: tmux would take a leading "-" for an option.
            self.session.send_hex(*("%02x" % b for b in text.encode()))
            self.wait_screen(lambda t: t[row - 1][column - 1:].startswith(text),
                             "%r typed on row %d" % (text, row))
        self.session.send_keys("Enter")

    def wait_prompt(self, row, column, prompt):
        self.wait_screen(lambda t: t[row - 1][column - 1:].startswith(prompt),
                         "the prompt %r" % prompt)

    def show_file(self):
        return self.read_file("data_1.qz4")


class EntryAndScrollingTest(EditorCase):
    def test_entry_draws_the_list_of_the_show(self):
        self.need_fake_port()
        rows = self.enter_editor()
        count = len(self.port_log())
        self.assertEqual(rows[0][25:55], e2e.EDITOR_HEADER)
        self.assertEqual(self.count_box(rows), "Количество фрагментов -   27")
        self.assertEqual(rows[2][57:73], "┌──────────────┐")  # the clock box
        self.assertRegex(rows[3][60:70], r"\d\d\.\d\d\.\d{4}")
        self.assertEqual(rows[1][3:17], "┌────────────┐")
        self.assertEqual(rows[39][3:17], "└────────────┘")
        self.assert_list(rows, BASE_SHOW, 0)
        cells = self.cells()
        number, lit, dark = cells[4][7], cells[4][10], cells[4][11]  # fragment 1 "1000"
        self.assertEqual((number.char, number.fg, number.bg), ("1", 15, 1))
        self.assertEqual((lit.char, lit.fg, lit.bg), (e2e.LAMP_ON, 4, 3))
        self.assertEqual((dark.char, dark.fg, dark.bg), (e2e.LAMP_OFF, 8, 3))
        delay = cells[2][12]  # fragment 0 "2090": its value in black on cyan
        self.assertEqual((delay.char, delay.fg, delay.bg), ("9", 0, 3))
        self.assertEqual(len(self.port_log()), count, "nothing goes to the port in the editor")

    def test_scrolling_keys(self):
        self.enter_editor()
        steps = (
            # (key, fragment on top afterwards)
            ("NPage", 18),   # 18 to 27, the rows below blank
            ("NPage", 11),   # 36 would be past the last: the last 17 are shown
            ("Home", 0),
            ("End", 11),
            ("PPage", 0),    # 11 - 18 is held at 0
            ("Up", 0),       # nothing above 0
            ("Down", 1),
            ("Down", 2),
            ("Up", 1),
        )
        for key, first in steps:
            with self.subTest(key=key, first=first):
                self.session.send_keys(key)
                rows = self.wait_editor(first)
                self.assert_list(rows, BASE_SHOW, first)
        # Letters whose codes equal the scan codes, and ESC, do nothing.
        before = e2e.without_clock(self.settle())
        for key in ("G", "H", "I", "O", "P", "S", "Escape", "x"):
            self.session.send_keys(key)
        self.assertEqual(e2e.without_clock(self.settle(ms=500)), before)

    def test_entry_from_a_25_row_window_waits_for_43_rows(self):
        self.start_main_screen(rows=25)
        self.stop_show()
        self.session.send_keys("e")
        rows = self.wait_settled(lambda t: t[0].startswith("garland needs"), "the size notice")
        self.assertEqual(rows[0].rstrip(),
                         "garland needs a terminal of at least 80 x 43 (now 80 x 25)")
        self.session.resize(43, 80)
        rows = self.wait_editor()
        self.assert_list(rows, BASE_SHOW, 0)

    def test_q_returns_to_the_main_screen_and_a_new_show(self):
        self.need_fake_port()
        self.enter_editor()
        count = len(self.port_log())
        self.session.send_keys("q")
        rows = self.wait_screen(lambda t: t[0].startswith(e2e.TITLE) and
                                e2e.MAIN_FRAME_LABEL in t[2], "the main screen")
        # 25 rows at the top of the 43-row window; nothing of the editor below.
        self.assertEqual([r for r in rows[25:] if r.strip()], [])
        log = self.wait_port_writes(count + 5, "the new show")[count:]
        self.assertEqual([b for _, b in log[:5]], e2e.lamp_bytes(BASE_SHOW)[:5])


class OperationsTest(EditorCase):
    def test_edit_replaces_a_fragment_and_the_new_show_plays(self):
        self.need_fake_port()
        self.enter_editor()
        self.session.send_keys("r")
        rows = self.wait_settled(lambda t: "┤ Редактирование фрагмента ├" in t[17],
                                 "the edit dialog")
        self.assertEqual(rows[34][28:63], "Программа не проверяет правильность")
        self.wait_prompt(20, 38, "No. фрагмента - ")
        self.answer("0", 20, 54)
        self.wait_screen(lambda t: t[20][30:58] == "Содержание фрагмента - 2090 ", "the fragment")
        self.wait_prompt(22, 37, "Введите замену - ")
        self.answer("1111", 22, 54)
        rows = self.wait_editor()
        changed = "1111" + BASE_SHOW[4:]
        self.assertEqual(self.show_file(), changed.encode() + b"\r\n")
        self.assert_list(rows, changed, 0)
        self.assertEqual(rows[2][10:14], e2e.LAMP_ON * 4)
        self.assertNotIn("Редактирование", "".join(rows))

        # Back on the main screen the changed show plays from its first fragment.
        count = len(self.port_log())
        self.session.send_keys("Q")
        log = self.wait_port_writes(count + 6, "the changed show")[count:]
        self.assertEqual([b for _, b in log[:6]], e2e.lamp_bytes(changed)[:6])
        self.assertEqual(log[0], (0, 15))

    def test_edit_with_an_empty_replacement_changes_nothing(self):
        self.enter_editor()
        self.session.send_keys("R")
        self.wait_prompt(20, 38, "No. фрагмента - ")
        self.answer("5", 20, 54)
        self.wait_prompt(22, 37, "Введите замену - ")
        self.answer("", 22, 54)
        rows = self.wait_editor()
        self.assertEqual(self.show_file(), BASE_SHOW.encode() + b"\r\n")
        self.assert_list(rows, BASE_SHOW, 0)

    def test_typed_cyrillic_is_stored_in_cp866(self):
        self.enter_editor()
        self.session.send_keys("r")
        self.wait_prompt(20, 38, "No. фрагмента - ")
        self.answer("1", 20, 54)
        self.wait_prompt(22, 37, "Введите замену - ")
        self.session.send_literal("Жё№1")
        self.wait_screen(lambda t: t[21][53:57] == "Жё№1", "the echoed text")
        self.session.send_keys("Enter")
        rows = self.wait_editor()
        self.assertEqual(self.show_file(), b"2090\x86\xf1\xfc1" + BASE_SHOW[8:].encode() + b"\r\n")
        # Characters that are no digit show as dark lamps.
        self.assertEqual(rows[4][3:17], "│   1  ■■■█  │")

    def test_add_after_the_last_fragment(self):
        self.enter_editor()
        self.session.send_keys("IC")
        self.wait_screen(lambda t: "┤ Добавление фрагмента ├" in t[17], "the add dialog")
        self.wait_prompt(20, 30, "После фрагмента No. - ")
        # Past the last fragment: the answer is blanked and asked again.
        self.answer("28", 20, 52)
        self.wait_screen(lambda t: t[19][51:55] == "    ", "the refused number blanked")
        self.answer("27", 20, 52)
        rows = self.wait_settled(lambda t: "Для отмены нажмите <ENTER>" in t[25],
                                 "the content prompt")
        self.assertEqual(rows[19][29:55], "После фрагмента No. -   27")
        self.wait_prompt(22, 30, "Введите содержание  - ")
        self.answer("0110", 22, 52)
        rows = self.wait_editor(first=1)
        added = BASE_SHOW + "0110"
        self.assertEqual(self.show_file(), added.encode() + b"\r\n")
        self.assertEqual(self.count_box(rows), "Количество фрагментов -   28")
        self.assert_list(rows, added, 1)  # the list moved on by one
        self.session.send_keys("End")
        rows = self.wait_editor(first=12)
        self.assertEqual(rows[34][3:17], list_row(28, "0110"))

    def test_delete_one_fragment_and_refuse_another(self):
        self.enter_editor()
        self.session.send_keys("DC")
        rows = self.wait_settled(lambda t: "┤ Удаление фрагмента ├" in t[18], "the delete dialog")
        self.assertEqual(rows[20][26:63], "Введите <-1> для удаления всего файла")
        self.wait_prompt(23, 38, "No. фрагмента - ")
        self.answer("1", 23, 54)
        rows = self.wait_settled(lambda t: "фрагмент?" in t[28], "the delete question")
        self.assertEqual(rows[24][30:58], "Содержание фрагмента - 1000 ")
        self.assertEqual(rows[28][39:60], "Удалить  1  фрагмент?")
        self.assertEqual(rows[30][39:61], "ENTER - да   ESC - нет")
        self.session.send_keys("Enter")
        rows = self.wait_editor()
        deleted = BASE_SHOW[:4] + BASE_SHOW[8:]
        self.assertEqual(self.show_file(), deleted.encode() + b"\r\n")
        self.assertEqual(self.count_box(rows), "Количество фрагментов -   26")
        self.assert_list(rows, deleted, 0)

        # ESC at the question leaves the file alone and lists from fragment 0.
        self.session.send_keys("Down")
        self.wait_editor(first=1)
        self.session.send_keys("DC")
        self.wait_prompt(23, 38, "No. фрагмента - ")
        self.answer("3", 23, 54)
        self.wait_screen(lambda t: "Удалить  3  фрагмент?" in t[28], "the delete question")
        self.session.send_keys("Escape")
        rows = self.wait_editor(first=0)
        self.assertEqual(self.show_file(), deleted.encode() + b"\r\n")
        self.assert_list(rows, deleted, 0)

    def test_delete_all_writes_the_base_show(self):
        small = "1111000011110000"
        self.enter_editor(show=small)
        rows = self.settle()
        self.assertEqual(self.count_box(rows), "Количество фрагментов -    3")
        for answer, expected in (("Escape", small), ("Enter", BASE_SHOW)):
            with self.subTest(answer=answer):
                self.session.send_keys("DC")
                self.wait_prompt(23, 38, "No. фрагмента - ")
                self.answer("-1", 23, 54)
                rows = self.wait_settled(
                    lambda t: "Вы точно хотите удалить данные файла!?" in t[24], "the question")
                self.assertEqual(rows[29][31:61], "базовый файл с  27 фрагментами")
                self.session.send_keys(answer)
                rows = self.wait_editor()
                self.assertEqual(self.show_file(), expected.encode() + b"\r\n")
                self.assert_list(rows, expected, 0)
        self.assertEqual(len(self.show_file()), 114)
        self.assertEqual(self.count_box(rows), "Количество фрагментов -   27")



class PastedTextTest(EditorCase):
    """Text that arrives faster than it is read (a paste, a quick typist over
    a slow link) while a line input waits: every key is taken, in order."""

    def replace_first_fragment(self, text, burst):
        self.enter_editor()
        recording = self.path("terminal-output-%d" % burst)
        self.session.send_keys("r")
        self.wait_prompt(20, 38, "No. фрагмента - ")
        self.answer("0", 20, 54)
        self.wait_prompt(22, 37, "Введите замену - ")
        self.settle()
        self.session.record_output(recording)
        for at in range(0, len(text), burst):
            self.session.send_literal(text[at:at + burst])
        # The line scrolls within its field: its end shows the last character kept.
        self.settle(ms=600)
        self.session.send_keys("Enter")
        self.wait_editor()
        with open(recording, "rb") as f:
            return f.read().count(b"\x07")

    def test_260_characters_give_the_first_255_and_five_beeps(self):
        text = "".join("1234567890"[k % 10] for k in range(260))
        for burst in (260, 32):
            with self.subTest(burst=burst):
                bells = self.replace_first_fragment(text, burst)
                self.assertEqual(self.show_file(), (text[:255] + BASE_SHOW[4:]).encode() + b"\r\n")
                self.assertEqual(bells, 5)
                self.session.kill()
                self.session = e2e.tmux_harness.Session()

if __name__ == "__main__":
    unittest.main()
