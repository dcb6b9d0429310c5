// DataFile: the reading and writing rules of every data file. ItemReader is
// the pure reader of text and number items over a file's bytes; DataFile
// opens a file for one read or one write and closes it at once.
//
// A save replaces the file by a new one: the content goes to a hidden
// temporary file beside it (".NAME.XXXXXX"), is flushed to disk and renamed
// over the old, so the file is always either whole old or whole new. Where a
// new file would not be the same file (the directory cannot be written, the
// file has further hard links, or its owner, group or mode cannot be given to
// the new one) the file is rewritten in place instead, which keeps all of
// them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <source_location>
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

namespace DataFile {

// The largest show: 64 MiB, 2^24 fragments.
inline constexpr std::size_t kLargestShow = std::size_t{64} * 1024 * 1024;
// No data file may be larger (the largest show on its line, with CR LF): a
// larger one is refused with "Out of memory" before more than this is read.
inline constexpr std::size_t kLargestFile = kLargestShow + 2;

// The whole content of an existing file ("File not found" when missing).
std::string readAll(const std::filesystem::path& file);

// Replaces the file by `text` followed by CR LF.
void writeLine(const std::filesystem::path& file, std::string_view text);

// Whether `name` is one of the temporary files a save of `fileName` makes.
bool isTemporaryOf(std::string_view name, std::string_view fileName);

// Removes from `directory` the temporary files that saves of `fileName`
// left behind when they were killed. Only for when nothing else saves there.
void removeTemporariesOf(const std::filesystem::path& directory, std::string_view fileName);

// Raises the fatal error of a failed operation on `file`, from its errno.
[[noreturn]] void raiseFileError(int errnum, const std::filesystem::path& file = {},
                                 std::source_location where = std::source_location::current());

}  // namespace DataFile

}  // namespace garland
