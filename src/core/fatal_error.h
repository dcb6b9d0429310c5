// FatalError: an unrecoverable run-time error. It is thrown where it happens
// and reported once, at the top of the program, by fatalErrorReport;
// the program then ends with a non-zero exit status. An error about a data
// file carries the file, so that it can be named once the screen is gone.
#pragma once

#include <filesystem>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

namespace garland {

namespace message {
inline constexpr std::string_view kIllegalFunctionCall = "Illegal function call";
inline constexpr std::string_view kOverflow = "Overflow";
inline constexpr std::string_view kFileNotFound = "File not found";
inline constexpr std::string_view kInputPastEnd = "Input past end of file";
inline constexpr std::string_view kPathFileAccess = "Path/File access error";
inline constexpr std::string_view kDiskFull = "Disk full";
inline constexpr std::string_view kOutOfMemory = "Out of memory";
}  // namespace message

class FatalError : public std::runtime_error {
 public:
  explicit FatalError(std::string_view message,
                      std::source_location where = std::source_location::current());
  // An error about the data file `file`.
  FatalError(std::string_view message, std::filesystem::path file,
             std::source_location where = std::source_location::current());

  // The module that raised the error (the source file's base name) and
  // where in it, as the error report shows them.
  const std::string& module() const { return module_; }
  unsigned line() const { return line_; }
  // The data file the error is about; empty for any other error.
  const std::filesystem::path& file() const { return file_; }

 private:
  std::string module_;
  unsigned line_;
  std::filesystem::path file_;
};

// Ctrl+C typed into a line input: the program ends with the tail of the
// error report ("Hit any key to return to system").
class BreakRequest : public std::exception {
 public:
  const char* what() const noexcept override { return "*Break*"; }
};

[[noreturn]] void raiseFatal(std::string_view message,
                             std::source_location where = std::source_location::current());
[[noreturn]] void raiseFatal(std::string_view message, const std::filesystem::path& file,
                             std::source_location where = std::source_location::current());

}  // namespace garland
