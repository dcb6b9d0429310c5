// The OLA output's program of its own, garland-ola (see
// ola_helper_output.h): where it is, and whether the file there can be run
// here. A run on the parallel port never starts it, so garland alone needs
// neither the OLA nor the protobuf library.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "boundary/port_output.h"
#include "platform/lamps/ola_helper_output.h"
#include "platform/lamps/ola_output.h"

namespace garland {

// The helper's file name.
inline constexpr const char* kOlaModuleName = "garland-ola";
// The Debian package that installs it.
inline constexpr const char* kOlaModulePackage = "garland-ola";

// What is wrong with the file at `module` as a program to start, said as
// what follows its name ("is not a regular file", "cannot be read (...)",
// "is not a program (no ELF file)", "is built for arm64 (ELF machine 183),
// not for amd64", "is cut short: ..."); nothing when it is whole. Opens only
// a regular file, and never waits to open it (a FIFO in its place).
std::optional<std::string> moduleFault(const std::filesystem::path& module);

// Finds the helper (beside the program, or where the install puts it),
// starts it and waits until olad answers it. Throws
// OlaHelperOutput::OladNotAnswering when olad does not answer, and
// std::runtime_error with the reason when the helper is missing or unusable
// (the reason is never empty).
// `note` hears of a helper that ends during the show.
std::unique_ptr<PortOutput> loadOlaOutput(const OlaSettings& settings,
                                          OlaHelperOutput::Note note = {});
// The same with the helper at `program`.
std::unique_ptr<PortOutput> loadOlaOutput(const OlaSettings& settings,
                                          const std::filesystem::path& program,
                                          OlaHelperOutput::Note note = {});

}  // namespace garland
