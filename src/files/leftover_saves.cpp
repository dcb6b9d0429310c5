/*
 * Readies a data directory at the start of a run: recoverSaves plays forward the journals of all
 * the data files, and only then has removeLeftoverSaves clear the temporaries. Both walk the list
 * from dataFilesOf, so a file name added there is recovered and cleaned alike.
 */
#include "files/leftover_saves.h"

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

void removeLeftoverSaves(const std::filesystem::path& directory,
                         const std::filesystem::path& journals) {
  for (const std::filesystem::path& file : dataFilesOf(directory)) {
    DataFile::removeTemporariesOf(directory, file.filename().string());
    const std::filesystem::path target = posix::linkTarget(file);
    // The search beside the target uses the target's own name, which may differ from the link's.
    if (target != file) {
      DataFile::removeTemporariesOf(posix::directoryOf(target), target.filename().string());
    }
    if (!journals.empty()) {
      // The journal is named from the target, not the link, matching the path that recoverSaves
      // hands to playForward.
      const std::filesystem::path journal = SaveJournal::inDirectory(journals, target);
      DataFile::removeTemporariesOf(journals, journal.filename().string());
    }
  }
}

std::vector<std::string> recoverSaves(const std::filesystem::path& directory,
                                      const std::filesystem::path& journals) {
  std::vector<std::string> notes;
  for (const std::filesystem::path& file : dataFilesOf(directory)) {
    for (std::string& note : SaveJournal::playForward(posix::linkTarget(file), journals)) {
      notes.push_back(std::move(note));
    }
  }
  removeLeftoverSaves(directory, journals);
  return notes;
}

}  // namespace garland
