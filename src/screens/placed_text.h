// PlacedText: one fixed text of a screen at its row and column, in its
// colours, with or without a line end after it; writeTexts writes a table of
// them in order. The screens keep their fixed texts as such tables, in the
// order they are written.
#pragma once

#include <span>
#include <string_view>

namespace garland {

class Screen;

struct PlacedText {
  int row;
  int column;
  int foreground;
  int background;
  std::string_view text;  // CP866 bytes
  bool lineEnd;
};

void writeTexts(Screen& screen, std::span<const PlacedText> texts);

}  // namespace garland
