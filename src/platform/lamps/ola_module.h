// The OLA output as a module of its own (garland-ola.so), loaded only for
// --output=ola: a run on the parallel port never loads the OLA and protobuf
// libraries, whose start-up alone takes about 4 MB of memory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "boundary/port_output.h"
#include "platform/lamps/ola_output.h"

namespace garland {

// The module's file name, and the one function it exports.
inline constexpr const char* kOlaModuleName = "garland-ola.so";
inline constexpr const char* kOlaModuleEntry = "garland_ola_open";
// The Debian package that installs the module.
inline constexpr const char* kOlaModulePackage = "garland-ola";
// The entry: a new OlaOutput, or null with the reason in `error`.
using OlaModuleEntry = PortOutput* (*)(const OlaSettings* settings, char* error,
                                       std::size_t errorSize);

// What is wrong with the file at `module` as a module to load: not an ELF
// file, or one cut short (its program headers or a segment they map lie
// past its end, which loading would turn into a SIGBUS); nothing when it is
// whole.
std::optional<std::string> moduleFault(const std::filesystem::path& module);

// Loads the module (beside the program, or where the install puts it) and
// connects to olad; throws std::runtime_error with the reason when either
// fails (the reason is never empty). The module stays loaded for the rest
// of the run.
std::unique_ptr<PortOutput> loadOlaOutput(const OlaSettings& settings);

}  // namespace garland

// The entry as the module defines it (ola_module_entry.cpp), of the type
// OlaModuleEntry.
extern "C" garland::PortOutput* garland_ola_open(const garland::OlaSettings* settings, char* error,
                                                 std::size_t errorSize) noexcept;
