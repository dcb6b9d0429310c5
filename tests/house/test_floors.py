"""The include rule of the source tree: a folder uses only its own floor's
files and the floors below it."""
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
            ("editor/fragment_editor.cpp", "platform/ppdev_port.h", "includes the platform"),
            ("platform/ppdev_port.cpp", "files/settings.h", "the platform includes"),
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
                "platform/ppdev_port.h": ["devices/lamp_port.h", "core/port_table.h"],
                "main.cpp": ["platform/ppdev_port.h", "app/application.h"],
            }
            for file, includes in files.items():
                path = src / file
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text("".join(f'#include "{i}"\n' for i in includes), encoding="utf-8")
            result = run_check(src)
            self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == "__main__":
    unittest.main()
