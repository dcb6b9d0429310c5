#include "files/fragment_table.h"

#include <cmath>
#include <utility>

#include "files/data_file.h"
#include "files/item_reader.h"

namespace garland {

FragmentTable::FragmentTable(const std::filesystem::path& directory, std::filesystem::path journals,
                             ShowLock* lock, std::chrono::nanoseconds fileTimeTick)
    : file_(directory / kFileName),
      journals_(std::move(journals)),
      lock_(lock),
      fileTimeTick_(fileTimeTick) {}

std::string_view FragmentTable::entry(std::size_t k) const {
  if (k >= entryCount_) return {};
  const std::string_view text = showText;
  const std::size_t start = 4 * k;
  if (start >= text.size()) return {};
  return text.substr(start, 4);
}

void FragmentTable::load() {
  // The show is read back over the old one, in its room, so that a large
  // show is never held twice over; the room keeps space for a typed
  // fragment, which is then added without moving the show.
  loadedFrom_.reset();
  // Taken before the read: a change after it, even during the read, shows
  // in the file's stamp.
  const std::optional<FileStamp> stamp = FileStamp::of(file_);
  const timespec now = fileClockNow();
  std::string bytes = std::move(showText);
  showText.clear();
  ItemReader::Survey survey;
  DataFile::readInto(file_, bytes, kRoomToGrow,
                     [&](std::string_view piece, std::size_t at) { survey.note(piece, at); });
  showText = ItemReader::firstText(std::move(bytes), survey, file_);
  groupCount = static_cast<double>(showText.size()) / 4.0;
  if (stamp && settledAt(*stamp, now, fileTimeTick_)) loadedFrom_ = stamp;
}

// Entries 0 to floor(groupCount) are filled; they are served as views into
// the show text, so the table always has exactly the room the split needs
// and costs no memory of its own. Nothing reads an entry between a change
// of the show text and the reload that follows it.
void FragmentTable::split() {
  entryCount_ = groupCount < 0 ? 0 : static_cast<std::size_t>(std::floor(groupCount)) + 1;
}

void FragmentTable::reload() {
  load();
  split();
}

void FragmentTable::refresh() {
  if (loadedFrom_ && FileStamp::of(file_) == loadedFrom_) {
    split();
    return;
  }
  reload();
}

void FragmentTable::rebuild() {
  entryCount_ = 0;
  load();
  split();
}

void FragmentTable::save() {
  loadedFrom_.reset();
  DataFile::writeLine(file_, showText, journals_, lock_);
}

void FragmentTable::writeBaseShow() {
  showText = kBaseShowText;
  save();
  rebuild();
}

}  // namespace garland
