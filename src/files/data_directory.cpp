#include "files/data_directory.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace garland {

std::optional<std::string> unusableDirectory(const std::filesystem::path& directory) {
  struct stat info {};
  if (stat(directory.c_str(), &info) != 0) return std::generic_category().message(errno);
  if (!S_ISDIR(info.st_mode)) return std::generic_category().message(ENOTDIR);
  return std::nullopt;
}

}  // namespace garland
