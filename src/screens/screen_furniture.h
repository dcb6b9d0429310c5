// ScreenFurniture: the shared look of every screen: boxes with their dark
// shadow, the title bar, the key-help panels of the main screen and the
// editor, and the status boxes (fragment count, please wait, port).
#pragma once

namespace garland {

class Screen;
class FragmentTable;
class Settings;

class ScreenFurniture {
 public:
  ScreenFurniture(Screen& screen, const FragmentTable& table, const Settings& settings)
      : screen_(screen), table_(table), settings_(settings) {}

  void drawFrame(int top, int left, int bottom, int right, int foreground, int background);
  void drawTitleBar();
  void drawEditorHeader();
  void drawKeyHelp();
  void drawEditorHelp();
  void showFragmentCount();
  void showPleaseWait();
  void showPort();

 private:
  Screen& screen_;
  const FragmentTable& table_;
  const Settings& settings_;
};

}  // namespace garland
