"""The include rule of the source tree: a folder uses only its own floor's
files and the floors below it, and inside platform/ a room uses only itself
and the rooms below it."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
CHECK = ROOT / "scripts" / "check-layers"


def run_check(src):
    return subprocess.run([sys.executable, str(CHECK), str(src)],
                          capture_output=True, text=True, check=False)


class Floors(unittest.TestCase):
    def test_the_tree_keeps_the_rule(self):
        result = run_check(ROOT / "src")
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_includes_that_break_the_rule_are_named(self):
        cases = [
            # (file, include, what the report says)
            ("core/number_text.cpp", "console/screen.h", "up from console/"),
            ("console/screen.cpp", "devices/speaker.h", "sideways from devices/"),
            ("show/player.cpp", "screens/clock_box.h", "up from screens/"),
            ("screens/exit_dialog.cpp", "app/system.h", "up from app/"),
            ("editor/fragment_editor.cpp", "platform/lamps/parallel_port_output.h", "includes the platform"),
            ("platform/lamps/parallel_port_output.cpp", "files/settings.h", "the platform includes"),
            # the platform sees the program only through its boundary
            ("platform/lamps/gpio_output.h", "devices/lamp_port.h", "the platform includes"),
            ("platform/terminal/cell_output.h", "console/screen.h", "the platform includes"),
            ("boundary/port_output.h", "devices/lamp_port.h", "up from devices/"),
            ("boundary/terminal.h", "platform/terminal/ncurses_terminal.h", "includes the platform"),
            # inside platform/: rooms include only themselves and the rooms below
            ("platform/process/realtime.cpp", "platform/terminal/ncurses_terminal.h",
             "includes up inside platform/, from terminal/"),
            ("platform/lamps/ola_output.cpp", "platform/terminal/terminal_writer.h",
             "includes sideways inside platform/, from terminal/"),
            ("platform/sound/alsa_sound.cpp", "platform/lamps/switch_off_guard.h",
             "includes sideways inside platform/, from lamps/"),
            ("platform/terminal/ncurses_terminal.cpp", "platform/linux_platform.h",
             "includes the platform object"),
            ("platform/terminal/colours.cpp", "platform/video/palette.h", "from an unknown room"),
            ("platform/video/palette.cpp", "core/cp866.h", "is not a room of platform/"),
            ("platform/colours.cpp", "core/cp866.h", "platform/ holds a file outside its rooms"),
            ("files/settings.cpp", "settings.h", "without its folder"),
        ]
        for file, include, report in cases:
            with self.subTest(file=file, include=include), tempfile.TemporaryDirectory() as tmp:
                src = pathlib.Path(tmp)
                path = src / file
                path.parent.mkdir(parents=True)
                path.write_text(f'#include "{include}"\n', encoding="utf-8")
                result = run_check(src)
                self.assertEqual(result.returncode, 1)
                self.assertIn(report, result.stdout)

    def test_downward_includes_and_main_pass(self):
        with tempfile.TemporaryDirectory() as tmp:
            src = pathlib.Path(tmp)
            files = {
                "app/application.cpp": ["editor/fragment_editor.h", "core/cp866.h"],
                "screens/clock_box.h": ["show/clock_display.h"],
                "platform/lamps/parallel_port_output.h": ["boundary/port_output.h", "core/port_table.h"],
                "boundary/platform.h": ["boundary/terminal.h", "core/key_code.h"],
                "console/screen.h": ["boundary/screen_grid.h", "boundary/timer.h"],
                "platform/lamps/ola_output.cpp": ["platform/process/quiet_thread.h",
                                                  "platform/lamps/lamp_frame.h"],
                "platform/process/ending_signals.cpp": ["platform/process/quiet_thread.h"],
                "platform/linux_platform.cpp": ["platform/linux_platform.h",
                                                "platform/terminal/ncurses_terminal.h",
                                                "platform/lamps/switch_off_guard.h",
                                                "platform/sound/sound_output.h",
                                                "platform/process/realtime.h"],
                "main.cpp": ["platform/lamps/parallel_port_output.h", "app/application.h"],
            }
            for file, includes in files.items():
                path = src / file
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text("".join(f'#include "{i}"\n' for i in includes), encoding="utf-8")
            result = run_check(src)
            self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == "__main__":
    unittest.main()
