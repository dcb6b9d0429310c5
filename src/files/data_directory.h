// The places of a run's files: whether a directory named for the data files
// can hold them at all, checked before anything else starts, and the
// operator's state directory, where save journals go that cannot stay
// beside their files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace garland {

// Why `directory` cannot hold the data files (it is missing, or not a
// directory), as "cannot use the directory 'DIR': REASON", or nothing when
// it can.
std::optional<std::string> unusableDirectory(const std::filesystem::path& directory);

// The operator's state directory for garland: $XDG_STATE_HOME/garland, else
// $HOME/.local/state/garland (relative values are ignored, as the base
// directory rules say); empty when neither is set.
std::filesystem::path stateDirectory(const char* xdgStateHome, const char* home);
// The same, from this process's environment.
std::filesystem::path stateDirectory();

}  // namespace garland
