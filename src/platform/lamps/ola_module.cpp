#include "platform/lamps/ola_module.h"

#include <dlfcn.h>

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#ifndef GARLAND_OLA_MODULE_DIR
#error "GARLAND_OLA_MODULE_DIR is set by the build (the module's place beside the program)"
#endif

namespace garland {

namespace {

// Where the module may be: beside the program (the build tree), then where
// the install puts it, relative to the program's own directory.
std::array<std::filesystem::path, 2> modulePlaces() {
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::filesystem::path directory = ec ? std::filesystem::path(".") : program.parent_path();
  return {directory / kOlaModuleName, directory / GARLAND_OLA_MODULE_DIR / kOlaModuleName};
}

}  // namespace

std::unique_ptr<PortOutput> loadOlaOutput(const OlaSettings& settings) {
  std::string why;
  void* module = nullptr;
  for (const std::filesystem::path& place : modulePlaces()) {
    std::error_code ec;
    if (!std::filesystem::exists(place, ec)) continue;
    // Never closed: the output's code lives in it until the program ends.
    module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (module != nullptr) break;
    // Loaded once, at the start, before the lamp and terminal threads.
    const char* error = dlerror();  // NOLINT(concurrency-mt-unsafe)
    why = error != nullptr ? error : place.string();
  }
  if (module == nullptr) {
    throw std::runtime_error("cannot load the OLA output (" +
                             (why.empty() ? std::string(kOlaModuleName) + " not found" : why) +
                             ")");
  }
  const auto entry = reinterpret_cast<OlaModuleEntry>(dlsym(module, kOlaModuleEntry));
  if (entry == nullptr) throw std::runtime_error(std::string("cannot load the OLA output"));
  std::array<char, 512> error{};
  PortOutput* output = entry(&settings, error.data(), error.size());
  if (output == nullptr) throw std::runtime_error(error.data());
  return std::unique_ptr<PortOutput>(output);
}

}  // namespace garland
