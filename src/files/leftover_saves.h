// The start of a run on a data directory, once no other garland uses it:
// saves cut short are made whole (their journals played forward), and what
// killed saves left behind goes. Both follow each data file to where it
// really is, when it is a link into another directory.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace garland {

// The data files of a directory, as the program names them.
std::vector<std::filesystem::path> dataFilesOf(const std::filesystem::path& directory);

// Removes the hidden temporary files that killed saves of the three data
// files left behind, beside each file and beside what it links to, and the
// temporaries of their journals in `journals` (when not empty).
void removeLeftoverSaves(const std::filesystem::path& directory,
                         const std::filesystem::path& journals = {});

// Plays forward the journals of saves cut short (see save_journal.h), then
// removes the leftovers. Returns a line for the operator about each journal
// found.
std::vector<std::string> recoverSaves(const std::filesystem::path& directory,
                                      const std::filesystem::path& journals);

}  // namespace garland
