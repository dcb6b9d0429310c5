/*
 * Works out where the three data files really live, completes the saves of them that were cut
 * short, and clears away leftover temporary files. recoverSaves plays the journals forward first
 * and then calls removeLeftoverSaves, which touches temporaries only, so a journal left alone
 * stays on disk.
 */
#include "files/leftover_saves.h"

#include <system_error>

#include "files/data_file.h"
#include "files/fragment_table.h"
#include "files/posix_file.h"
#include "files/save_journal.h"
#include "files/settings.h"
#include "files/working_times.h"

namespace garland {

std::vector<std::filesystem::path> dataFilesOf(const std::filesystem::path& directory) {
  std::vector<std::filesystem::path> files;
  for (const std::string_view name :
       {FragmentTable::kFileName, Settings::kFileName, WorkingTimes::kFileName}) {
    files.push_back(directory / name);
  }
  return files;
}

std::vector<std::filesystem::path> directoriesOf(const std::filesystem::path& directory) {
  std::vector<std::filesystem::path> directories{directory};
  for (const std::filesystem::path& file : dataFilesOf(directory)) {
    const std::filesystem::path target = posix::linkTarget(file);
    // linkTarget gives the file back unchanged when it is no link or leads nowhere, so neither
    // case adds a directory.
    if (target == file) continue;
    const std::filesystem::path real = posix::directoryOf(target);
    bool known = false;
    for (const std::filesystem::path& seen : directories) {
      std::error_code ec;
      // Compares the directories themselves, not their spelling; a failed comparison counts as
      // different, so the directory is still listed.
      known = known || std::filesystem::equivalent(seen, real, ec);
    }
    if (!known) directories.push_back(real);
  }
  return directories;
}

void removeLeftoverSaves(const std::filesystem::path& directory,
                         const std::filesystem::path& journals) {
  for (const std::filesystem::path& file : dataFilesOf(directory)) {
    DataFile::removeTemporariesOf(directory, file.filename().string());
    const std::filesystem::path target = posix::linkTarget(file);
    if (target != file) {
      DataFile::removeTemporariesOf(posix::directoryOf(target), target.filename().string());
    }
    if (!journals.empty()) {
      // Named after the target, not the link, since playForward also gets the resolved path.
      const std::filesystem::path journal = SaveJournal::inDirectory(journals, target);
      DataFile::removeTemporariesOf(journals, journal.filename().string());
    }
  }
}

std::vector<std::string> recoverSaves(const std::filesystem::path& directory,
                                      const std::filesystem::path& journals) {
  std::vector<std::string> notes;
  for (const std::filesystem::path& file : dataFilesOf(directory)) {
    // playForward looks beside the path it is given, so a link is resolved first.
    for (std::string& note : SaveJournal::playForward(posix::linkTarget(file), journals)) {
      notes.push_back(std::move(note));
    }
  }
  removeLeftoverSaves(directory, journals);
  return notes;
}

}  // namespace garland
