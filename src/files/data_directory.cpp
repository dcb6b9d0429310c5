/*
 * Checks a directory with a single stat call and builds the state path from the first of two
 * environment values that is absolute; nothing is created on disk.
 */
#include "files/data_directory.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "core/printable.h"

namespace garland {

std::optional<std::string> unusableDirectory(const std::filesystem::path& directory) {
  struct stat info {};
  int error = 0;
  // stat follows symbolic links, so a link to a directory passes; write permission is not tested.
  if (stat(directory.c_str(), &info) != 0) {
    error = errno;
  } else if (!S_ISDIR(info.st_mode)) {
    // stat succeeded here and set no errno, so the reason is supplied by hand.
    error = ENOTDIR;
  } else {
    return std::nullopt;
  }
  return "cannot use the directory '" + printable(directory.string()) +
         "': " + std::generic_category().message(error);
}

std::filesystem::path stateDirectory(const char* xdgStateHome, const char* home) {
  // Unset, empty and relative values all become an empty path, which makes the caller fall through
  // to its next choice.
  const auto absolute = [](const char* value) {
    return value != nullptr && value[0] == '/' ? std::filesystem::path(value)
                                               : std::filesystem::path();
  };
  if (auto base = absolute(xdgStateHome); !base.empty()) return base / "garland";
  if (auto base = absolute(home); !base.empty()) return base / ".local" / "state" / "garland";
  return {};
}

std::filesystem::path stateDirectory() {
  // Read at the start, before any thread; nothing in the program changes it.
  return stateDirectory(std::getenv("XDG_STATE_HOME"),  // NOLINT(concurrency-mt-unsafe)
                        std::getenv("HOME"));           // NOLINT(concurrency-mt-unsafe)
}

}  // namespace garland
