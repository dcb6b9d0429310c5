/*
 * Builds the absolute, normalised directory text by path arithmetic, leaving symbolic links
 * unresolved.
 */
#include "core/directory_name.h"

#include <system_error>

namespace garland {

std::string directoryName(const std::filesystem::path& directory) {
  std::filesystem::path path = directory.empty() ? std::filesystem::path(".") : directory;
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (!ec) path = std::move(absolute);
  // Normalising "/a/b/." leaves "/a/b/", hence the trimming; the size test preserves the root "/".
  std::string name = path.lexically_normal().string();
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  return name;
}

}  // namespace garland
