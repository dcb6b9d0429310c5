#include "files/working_times.h"

#include <utility>

#include "files/data_file.h"
#include "files/item_reader.h"

namespace garland {

WorkingTimes::WorkingTimes(const std::filesystem::path& directory) : file_(directory / kFileName) {}

// All eight entries are read before any is kept, so a short file leaves the
// entries as they were.
void WorkingTimes::load() {
  const std::string bytes = DataFile::readAll(file_);  // the reader views these bytes
  ItemReader reader(bytes, file_);
  std::array<WorkingTimeEntry, 8> read;
  for (auto& e : read) {
    e.firstValue = reader.readNumber();
    e.secondValue = reader.readNumber();
    e.text = reader.readText();
  }
  entries = std::move(read);
}

}  // namespace garland
