// ItemReader: the pure reader of the data files' items, over bytes already
// in memory. A file holds text and number items separated by commas and
// line ends; a text item may be quoted, and a Ctrl-Z ends the file. The
// reader never touches the file system (DataFile reads the bytes), so the
// fuzzer and the tests drive it on plain strings.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace garland {

class ItemReader {
 public:
  // `file`, where given, is named by the error of a missing item.
  explicit ItemReader(std::string_view bytes, std::filesystem::path file = {});

  // The next text item; "Input past end of file" when none is left.
  std::string readText();
  // The first text item of `bytes`, formed in `bytes` itself, so that a
  // show of any size is held only once.
  static std::string firstText(std::string bytes, std::filesystem::path file = {});
  // The next number item (numberValue of its text, single precision).
  float readNumber();

  // Position in the bytes (for tests and fuzzing).
  std::size_t position() const { return pos_; }

 private:
  // Hands the next text item to `put`, one character at a time; true when
  // its blanks are still to be trimmed (an item without quotes).
  template <class Put>
  bool scanText(Put put);

  std::string_view bytes_;  // cut at the first Ctrl-Z
  std::size_t pos_ = 0;
  std::filesystem::path file_;
};

}  // namespace garland
