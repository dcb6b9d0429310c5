/*
 * Fills in FatalError and throws it, with the source position handed on from the caller.
 */
#include "core/fatal_error.h"

#include <filesystem>
#include <utility>

namespace garland {

// A file name of "src/core/cp866.cpp" gives the module "cp866".
FatalError::FatalError(std::string_view message, std::source_location where)
    : std::runtime_error(std::string(message)),
      module_(std::filesystem::path(where.file_name()).stem().string()),
      line_(where.line()) {}

FatalError::FatalError(std::string_view message, std::filesystem::path file,
                       std::source_location where)
    : FatalError(message, where) {
  file_ = std::move(file);
}

// Passing `where` on matters: the constructor's default would record this function instead of its
// caller.
void raiseFatal(std::string_view message, std::source_location where) {
  throw FatalError(message, where);
}

void raiseFatal(std::string_view message, const std::filesystem::path& file,
                std::source_location where) {
  throw FatalError(message, file, where);
}

}  // namespace garland
