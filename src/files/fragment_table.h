// FragmentTable: the show. The fragment file "data_1.qz4" holds the show
// text as its single line; the table splits it into four-character entries.
// The file is the master copy: every change is saved first and read back.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "files/file_stamp.h"

namespace garland {

class ShowLock;

class FragmentTable {
 public:
  static constexpr std::string_view kFileName = "data_1.qz4";
  // The built-in base show: 112 digits, 28 fragments numbered 0 to 27.
  static constexpr std::string_view kBaseShowText =
      "20901000010000100001100001000010000110000100001000012100100011001110111111101100100000010011"
      "01111111011100110001";

  // The room beyond the show read: more than a typed line (255 characters)
  // adds to it, so that an added fragment grows the show in place.
  static constexpr std::size_t kRoomToGrow = 4096;

  // `directory` holds the fragment file ("." in the program); `journals` is
  // where an in-place save keeps its journal when that directory takes no
  // new names (none when empty); `lock`, when given, holds the show's files
  // and is asked before each save. `fileTimeTick` is how old the file's last
  // change must be for a reload to trust its times (see refresh).
  explicit FragmentTable(const std::filesystem::path& directory = ".",
                         std::filesystem::path journals = {}, ShowLock* lock = nullptr,
                         std::chrono::nanoseconds fileTimeTick = kFileTimeTick);

  // The whole show, and its length divided by 4 (not rounded). The count
  // is a real number, exact for any show that fits in memory.
  std::string showText;
  double groupCount = 0;

  // Entry k of the last split: up to four characters of the show text from
  // character 4k+1. Entries past the split read as empty. A view into
  // showText: valid until showText changes.
  std::string_view entry(std::size_t k) const;

  // Reads the show text from the file and sets groupCount from it.
  void load();
  // Fills the entries from showText.
  void split();
  // load, then split.
  void reload();
  // reload, unless the show text is the file's as last loaded and the file
  // is still the one read then: same file, size and times, and its last
  // change older than the load by a file time tick, so that no change since
  // can have left its times as they were. Then only split.
  void refresh();
  // load, then the table emptied and split. The table always has exactly the
  // room a split needs, so the entries come out as after reload.
  void rebuild();
  // Writes showText as the file's line; groupCount and the entries stay.
  void save();
  // Replaces the file by the base show, then rebuild.
  void writeBaseShow();

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  std::filesystem::path journals_;
  ShowLock* lock_;
  std::chrono::nanoseconds fileTimeTick_;
  std::size_t entryCount_ = 0;
  // The stamp the file had before the show text was last loaded from it;
  // none once the text may differ from the file (a save, a failed load) or
  // when the file was changed too lately for its times to tell.
  std::optional<FileStamp> loadedFrom_;
};

}  // namespace garland
