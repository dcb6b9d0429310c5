#include "files/data_directory.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace garland {

std::optional<std::string> unusableDirectory(const std::filesystem::path& directory) {
  struct stat info {};
  if (stat(directory.c_str(), &info) != 0) return std::strerror(errno);
  if (!S_ISDIR(info.st_mode)) return std::strerror(ENOTDIR);
  return std::nullopt;
}

}  // namespace garland
