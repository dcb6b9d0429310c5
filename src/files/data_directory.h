// unusableDirectory: whether a directory named for the data files can hold
// them at all, checked before anything else starts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace garland {

// Why `directory` cannot hold the data files (it is missing, or not a
// directory), or nothing when it can.
std::optional<std::string> unusableDirectory(const std::filesystem::path& directory);

}  // namespace garland
