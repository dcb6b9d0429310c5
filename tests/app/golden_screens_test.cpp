// The system's screens as golden text: characters and colours of every cell
// of the main screen, its dialogs and the editor, at a fixed date and time.
#include <gtest/gtest.h>

#include <string>

#include "core/key_code.h"
#include "support/app_harness.h"
#include "support/golden.h"

namespace garland {
namespace {

using testing::AppHarness;
using testing::expectGoldenScreen;

// Three lamp fragments of the base show, then SPACE.
constexpr std::string_view kStopAfterThree = "xxxxxxxxxxxx ";

TEST(GoldenScreens, MainScreenStopped) {
  AppHarness h;
  h.type(kStopAfterThree);
  h.run();
  expectGoldenScreen(h.screen(), "main_screen_stopped");
}

TEST(GoldenScreens, ExitConfirmation) {
  AppHarness h;
  h.type(kStopAfterThree);
  h.pressLater(KeyCode::character(ch::kEsc));
  h.run();
  expectGoldenScreen(h.screen(), "exit_confirmation");
}

TEST(GoldenScreens, PortDialog) {
  AppHarness h;
  h.type(kStopAfterThree);
  h.typeLater("p");
  h.run();
  expectGoldenScreen(h.screen(), "port_dialog");
}

TEST(GoldenScreens, EditorOnEntry) {
  AppHarness h;
  h.type(kStopAfterThree);
  h.typeLater("e");
  h.run();
  expectGoldenScreen(h.screen(), "editor");
}

TEST(GoldenScreens, EditorEditDialogAfterTheNumber) {
  AppHarness h;
  h.type(kStopAfterThree);
  h.typeLater("er13\r");
  h.run();
  expectGoldenScreen(h.screen(), "editor_edit_dialog");
}

TEST(GoldenScreens, EditorDeleteQuestion) {
  AppHarness h;
  h.type(kStopAfterThree);
  h.typeLater("e");
  h.pressLater(KeyCode::extended(scan::kDel));
  h.typeLater("5\r");
  h.run();
  expectGoldenScreen(h.screen(), "editor_delete_question");
}

}  // namespace
}  // namespace garland
