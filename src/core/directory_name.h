// directoryName: a directory as messages name it to the operator: absolute,
// without "." or ".." steps and without a trailing separator.
#pragma once

#include <filesystem>
#include <string>

namespace garland {

// `directory` as an absolute path ("." when empty); as it is when the
// current directory cannot be found.
std::string directoryName(const std::filesystem::path& directory);

}  // namespace garland
