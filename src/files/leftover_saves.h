// removeLeftoverSaves: clears a data directory of the hidden temporary files
// that killed saves of the fragment, settings and times files left behind.
// Only for a directory no other garland is using.
#pragma once

#include <filesystem>

namespace garland {

void removeLeftoverSaves(const std::filesystem::path& directory);

}  // namespace garland
