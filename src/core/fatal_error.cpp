#include "core/fatal_error.h"

#include <filesystem>

namespace garland {

FatalError::FatalError(std::string_view message, std::source_location where)
    : std::runtime_error(std::string(message)),
      module_(std::filesystem::path(where.file_name()).stem().string()),
      line_(where.line()) {}

void raiseFatal(std::string_view message, std::source_location where) {
  throw FatalError(message, where);
}

}  // namespace garland
