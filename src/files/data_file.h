// DataFile: the reading and writing rules of every data file. ItemReader is
// the pure reader of text and number items over a file's bytes; DataFile
// opens a file for one read or one write and closes it at once. A write
// never leaves a half-written file: the new content goes to a temporary
// file in the same directory, is flushed to disk and renamed over the old.
#pragma once

#include <filesystem>
#include <source_location>
#include <string>
#include <string_view>

namespace garland {

class ItemReader {
 public:
  explicit ItemReader(std::string_view bytes);

  // The next text item; "Input past end of file" when none is left.
  std::string readText();
  // The next number item (numberValue of its text, single precision).
  float readNumber();

  // Position in the bytes (for tests and fuzzing).
  std::size_t position() const { return pos_; }

 private:
  std::string_view bytes_;  // cut at the first Ctrl-Z
  std::size_t pos_ = 0;
};

namespace DataFile {

// The whole content of an existing file ("File not found" when missing).
std::string readAll(const std::filesystem::path& file);

// Replaces the file by `text` followed by CR LF.
void writeLine(const std::filesystem::path& file, std::string_view text);

// Raises the fatal error of a failed file operation, from its errno.
[[noreturn]] void raiseFileError(int errnum,
                                 std::source_location where = std::source_location::current());

}  // namespace DataFile

}  // namespace garland
