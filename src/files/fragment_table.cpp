#include "files/fragment_table.h"

#include <cmath>

#include "files/data_file.h"

namespace garland {

FragmentTable::FragmentTable(const std::filesystem::path& directory)
    : file_(directory / kFileName) {}

std::string_view FragmentTable::entry(std::size_t k) const {
  if (k >= entryCount_) return {};
  const std::string_view text = splitText_;
  const std::size_t start = 4 * k;
  if (start >= text.size()) return {};
  return text.substr(start, 4);
}

void FragmentTable::load() {
  showText = ItemReader(DataFile::readAll(file_), file_).readText();
  groupCount = static_cast<float>(showText.size()) / 4.0f;
}

// Entries 0 to floor(groupCount) are filled; they are served as views into a
// copy of the show text taken here, so the table always has exactly the room
// the split needs.
void FragmentTable::split() {
  splitText_ = showText;
  entryCount_ = groupCount < 0 ? 0 : static_cast<std::size_t>(std::floor(groupCount)) + 1;
}

void FragmentTable::reload() {
  load();
  split();
}

void FragmentTable::rebuild() {
  load();
  splitText_.clear();
  entryCount_ = 0;
  split();
}

void FragmentTable::save() {
  DataFile::writeLine(file_, showText);
}

void FragmentTable::writeBaseShow() {
  showText = kBaseShowText;
  save();
  rebuild();
}

}  // namespace garland
