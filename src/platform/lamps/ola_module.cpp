/*
 * Finds, checks and loads the OLA output module, then asks it for a PortOutput. loadOlaOutput()
 * tries the places from modulePlaces() in order, passes each file it finds through moduleFault()
 * before dlopen sees it, and stops at the first that loads. A module that cannot be found, loaded
 * or set up ends in a std::runtime_error carrying the reason.
 */
#include "platform/lamps/ola_module.h"

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#ifndef GARLAND_OLA_MODULE_DIR
#error "GARLAND_OLA_MODULE_DIR is set by the build (the module's place beside the program)"
#endif

namespace garland {

namespace {

// Where the module may be: beside the program (the build tree), then where
// the install puts it, relative to the program's own directory.
std::array<std::filesystem::path, 2> modulePlaces() {
  // When the link cannot be read, both places are taken relative to the current directory instead.
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::filesystem::path directory = ec ? std::filesystem::path(".") : program.parent_path();
  return {directory / kOlaModuleName, directory / GARLAND_OLA_MODULE_DIR / kOlaModuleName};
}

// `bytes` is the beginning of the file as read, `size` the length of the whole file: offsets are
// judged against `size`, copies against `bytes`. The headers are copied out with memcpy because
// the buffer promises no alignment for them. One body serves the 32-bit and 64-bit layouts.
template <class Header, class ProgramHeader>
std::optional<std::string> elfFault(std::string_view bytes, std::uintmax_t size) {
  if (bytes.size() < sizeof(Header)) return "cut short";
  Header header{};
  std::memcpy(&header, bytes.data(), sizeof header);
  const std::uintmax_t table = header.e_phoff;
  const std::uintmax_t entries = header.e_phnum;
  // The offset is compared first so that size - table cannot wrap around. Ten 64-bit entries of 56
  // bytes at offset 64 need a file of at least 624 bytes.
  if (header.e_phentsize != sizeof(ProgramHeader) || table > size ||
      entries * sizeof(ProgramHeader) > size - table) {
    return "cut short: its program headers lie past its end";
  }
  for (std::uintmax_t i = 0; i < entries; ++i) {
    const std::uintmax_t at = table + i * sizeof(ProgramHeader);
    if (at + sizeof(ProgramHeader) > bytes.size()) return "cut short";
    ProgramHeader segment{};
    std::memcpy(&segment, bytes.data() + at, sizeof segment);
    // Only PT_LOAD segments are mapped from the file. With a size of 10000, a segment of 8192
    // bytes at offset 4096 fails, as just 5904 bytes remain.
    if (segment.p_type == PT_LOAD &&
        (segment.p_offset > size || segment.p_filesz > size - segment.p_offset)) {
      return "cut short: a segment lies past its end";
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> moduleFault(const std::filesystem::path& module) {
  std::ifstream in(module, std::ios::binary);
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(module, ec);
  if (!in || ec) return "cannot be read";
  // The headers a module's loader reads: the ELF header and the program
  // header table, which come first in any module the linker writes.
  std::string bytes(
      static_cast<std::size_t>(std::min<std::uintmax_t>(size, std::uintmax_t{64} * 1024)), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The length test has to come first: it guarantees that the magic bytes and bytes[EI_CLASS]
  // exist.
  if (bytes.size() < EI_NIDENT || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0) {
    return "not a module (no ELF file)";
  }
  if (bytes[EI_CLASS] == ELFCLASS64) return elfFault<Elf64_Ehdr, Elf64_Phdr>(bytes, size);
  if (bytes[EI_CLASS] == ELFCLASS32) return elfFault<Elf32_Ehdr, Elf32_Phdr>(bytes, size);
  return "not a module (an ELF file of no known class)";
}

std::unique_ptr<PortOutput> loadOlaOutput(const OlaSettings& settings) {
  // Holds the reason from the latest place that failed. A place without a file leaves it alone, so
  // a fault found beside the program is still reported when the second place is empty.
  std::string why;
  void* module = nullptr;
  for (const std::filesystem::path& place : modulePlaces()) {
    std::error_code ec;
    if (!std::filesystem::exists(place, ec)) continue;
    if (const auto fault = moduleFault(place)) {
      why = place.string() + " is " + *fault;
      continue;
    }
    // Never closed: the output's code lives in it until the program ends.
    module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (module != nullptr) break;
    // Loaded once, at the start, before the lamp and terminal threads.
    const char* error = dlerror();  // NOLINT(concurrency-mt-unsafe)
    why = error != nullptr ? error : place.string();
  }
  if (module == nullptr) {
    if (why.empty()) {
      throw std::runtime_error(std::string("cannot load the OLA output (") + kOlaModuleName +
                               " not found: install the package " + kOlaModulePackage + ")");
    }
    throw std::runtime_error("cannot load the OLA output (" + why + ")");
  }
  const auto entry = reinterpret_cast<OlaModuleEntry>(dlsym(module, kOlaModuleEntry));
  if (entry == nullptr) {
    throw std::runtime_error(std::string("cannot load the OLA output (the module has no entry ") +
                             kOlaModuleEntry + ")");
  }
  // Zero-filled, so an empty text after a null result means that the entry gave no reason.
  std::array<char, 512> error{};
  PortOutput* output = entry(&settings, error.data(), error.size());
  if (output == nullptr) {
    throw std::runtime_error(error[0] != '\0' ? std::string(error.data())
                                              : std::string("the OLA output could not be set up"));
  }
  // The entry made the object with new; from here the caller owns it.
  return std::unique_ptr<PortOutput>(output);
}

}  // namespace garland
