#include "files/leftover_saves.h"

#include "files/data_file.h"
#include "files/fragment_table.h"
#include "files/settings.h"
#include "files/working_times.h"

namespace garland {

void removeLeftoverSaves(const std::filesystem::path& directory) {
  for (const std::string_view name :
       {FragmentTable::kFileName, Settings::kFileName, WorkingTimes::kFileName}) {
    DataFile::removeTemporariesOf(directory, name);
  }
}

}  // namespace garland
