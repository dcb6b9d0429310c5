// EditorFixture: a System over the fakes with a chosen fragment file, and a
// FragmentEditor on it. Keys are FakeTerminal's later batches: a batch
// reaches the keyboard buffer only when the editor waits for input with an
// empty buffer, the way an operator types after seeing the screen (the
// list's redraw discards keys already typed). The run ends with ScriptEnded
// when the last batch is spent. Header only: the test program globs
// *_test.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/system.h"
#include "core/cp866.h"
#include "editor/fragment_editor.h"
#include "files/fragment_table.h"
#include "support/base_show.h"
#include "support/fake_platform.h"
#include "support/fakes.h"

namespace garland::testing {

inline KeyCode scanKey(std::uint8_t code) {
  return KeyCode::extended(code);
}
inline KeyCode charKey(char c) {
  return KeyCode::character(static_cast<std::uint8_t>(c));
}

struct EditorFixture : FakePlatform {
  // The fragment file holds `show` and CR LF; the table is built from it as
  // at start-up.
  explicit EditorFixture(std::string_view show = FragmentTable::kBaseShowText);

  // One key, released on its own.
  void key(KeyCode k) { terminal.later({k}); }
  void key(std::uint8_t scanCode) { key(scanKey(scanCode)); }
  // A typed line: each character on its own, then ENTER.
  void line(std::string_view text);
  // Several keys arriving together.
  void together(std::vector<KeyCode> keys) { terminal.later(std::move(keys)); }

  // Runs the editor until it leaves (the next step) or the keys run out.
  std::optional<NextStep> run();

  // The fragment file's bytes.
  std::string file() const;
  // UTF-8 text of row r, and one cell.
  std::string row(int r) const;
  std::string rowBytes(int r) const { return system.screen.grid().rowBytes(r); }
  Cell cell(int r, int c) const { return system.screen.grid().at(r, c); }
  // The number fields (columns 5 to 8) of the 19 fragment rows, trimmed.
  std::vector<std::string> listed() const;
  // What the list shows for the fragments first to last (at most 19 rows).
  static std::vector<std::string> numbers(int first, int last);
  // The tones played, in order.
  std::vector<int> tones() const { return sound.frequencies(); }

  ScratchDirectory dir;
  System system;
  FragmentEditor editor{system.context};

 private:
  Platform writeFile(std::string_view show);
};

// --- definitions -----------------------------------------------------------

inline EditorFixture::EditorFixture(std::string_view show) : system(writeFile(show), dir.path()) {
  system.table.rebuild();
}

inline Platform EditorFixture::writeFile(std::string_view show) {
  dir.write(FragmentTable::kFileName, showFile(show));
  return platform();
}

inline void EditorFixture::line(std::string_view text) {
  for (const char c : text) key(charKey(c));
  key(charKey('\r'));
}

inline std::optional<NextStep> EditorFixture::run() {
  try {
    return editor.run();
  } catch (const ScriptEnded&) {
    return std::nullopt;
  }
}

inline std::string EditorFixture::file() const {
  return dir.read(FragmentTable::kFileName);
}

inline std::string EditorFixture::row(int r) const {
  return cp866ToUtf8(system.screen.grid().rowBytes(r));
}

inline std::vector<std::string> EditorFixture::listed() const {
  std::vector<std::string> out;
  for (int r = 0; r < FragmentEditor::kListRows; ++r) {
    std::string field = system.screen.grid().rowBytes(3 + 2 * r).substr(4, 4);
    field.erase(0, field.find_first_not_of(' '));
    out.push_back(field);
  }
  return out;
}

inline std::vector<std::string> EditorFixture::numbers(int first, int last) {
  std::vector<std::string> out;
  for (int n = first; n <= last && out.size() < FragmentEditor::kListRows; ++n)
    out.push_back(std::to_string(n));
  out.resize(FragmentEditor::kListRows);
  return out;
}

}  // namespace garland::testing
