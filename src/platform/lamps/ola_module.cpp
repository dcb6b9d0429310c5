/*
 * Checks by its ELF headers whether a file can run on this machine, and starts the first one that
 * can as the OLA helper. The loader that searches tries each possible place, has `moduleFault`
 * judge the file there and hands a whole one to `OlaHelperOutput`; the other loader does the same
 * for one given path. A fault travels up as the end of a sentence, and becomes an exception only
 * in the loaders. Nothing is kept between calls, so each load reads the files afresh.
 */
#include "platform/lamps/ola_module.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/lamps/ola_helper_output.h"

#ifndef GARLAND_OLA_MODULE_DIR
#error "GARLAND_OLA_MODULE_DIR is set by the build (the helper's place beside the program)"
#endif

namespace garland {

namespace {

// The headers exec reads: the ELF header and the program header table,
// which come first in any program the linker writes.
constexpr std::size_t kHeadersWithin = std::size_t{64} * 1024;

// Where the helper may be: beside the program (the build tree), then where
// the install puts it, relative to the program's own directory.
std::array<std::filesystem::path, 2> modulePlaces() {
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Without a readable link the search starts from the current directory instead of failing.
  const std::filesystem::path directory = ec ? std::filesystem::path(".") : program.parent_path();
  return {directory / kOlaModuleName, directory / GARLAND_OLA_MODULE_DIR / kOlaModuleName};
}

// Up to `limit` bytes from the start of the open file `fd`.
std::string readStart(int fd, std::size_t limit) {
  std::string bytes(limit, '\0');
  std::size_t have = 0;
  // One read may bring less than asked for, so this goes on until the limit, the end of the file
  // or an error. The last two just leave the result shorter, and callers must check its size.
  while (have < limit) {
    const ssize_t n = read(fd, bytes.data() + have, limit - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  bytes.resize(have);
  return bytes;
}

// The machine an ELF file is built for (e_machine sits at the same place in
// both classes), and this program's own.
std::uint16_t machineOf(std::string_view bytes) {
  // Stays 0 when the bytes end before the field does: it takes bytes 18 and 19, so at least 20 are
  // needed.
  std::uint16_t machine = 0;
  if (bytes.size() >= sizeof(Elf64_Ehdr::e_ident) + 4)
    std::memcpy(&machine, bytes.data() + offsetof(Elf64_Ehdr, e_machine), sizeof machine);
  return machine;
}

// 0 when the running program cannot be read; `moduleFault` then leaves out the comparison of
// machines.
std::uint16_t ownMachine() {
  const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const std::string bytes = readStart(fd, sizeof(Elf64_Ehdr));
  close(fd);
  return machineOf(bytes);
}

// The machines' names as Debian's architectures call them.
std::string machineName(std::uint16_t machine) {
  switch (machine) {
    case EM_X86_64:
      return "amd64";
    case EM_AARCH64:
      return "arm64";
    case EM_386:
      return "i386";
    case EM_ARM:
      return "armhf";
    case EM_RISCV:
      return "riscv64";
    case EM_PPC64:
      return "ppc64el";
    case EM_S390:
      return "s390x";
    case EM_MIPS:
      return "mips64el";
    default:
      return "ELF machine " + std::to_string(machine);
  }
}

std::string machineText(std::uint16_t machine) {
  std::string name = machineName(machine);
  // The fallback name already holds the number: 183 gives "arm64 (ELF machine 183)", but an
  // unlisted 258 stays "ELF machine 258".
  if (name.rfind("ELF machine", 0) == 0) return name;
  return name + " (ELF machine " + std::to_string(machine) + ")";
}

// `bytes` is only the start of the file, `size` the length of all of it. The header types are
// parameters because the two ELF classes lay out their fields with different widths.
template <class Header, class ProgramHeader>
std::optional<std::string> elfFault(std::string_view bytes, std::uintmax_t size) {
  if (bytes.size() < sizeof(Header)) return "is cut short";
  Header header{};
  std::memcpy(&header, bytes.data(), sizeof header);
  const std::uintmax_t table = header.e_phoff;
  bool interpreter = false;
  const std::uintmax_t entries = header.e_phnum;
  // `table > size` comes first so that the subtraction cannot wrap below zero. With 56-byte
  // entries at offset 64 of a 1000-byte file, 936 bytes remain: 16 entries (896) fit, 17 (952) do
  // not.
  if (header.e_phentsize != sizeof(ProgramHeader) || table > size ||
      entries * sizeof(ProgramHeader) > size - table) {
    return "is cut short: its program headers lie past its end";
  }
  for (std::uintmax_t i = 0; i < entries; ++i) {
    const std::uintmax_t at = table + i * sizeof(ProgramHeader);
    // Inside the file is not yet inside `bytes`, which ends at kHeadersWithin; this keeps the copy
    // below within what was read.
    if (at + sizeof(ProgramHeader) > bytes.size()) return "is cut short";
    ProgramHeader segment{};
    std::memcpy(&segment, bytes.data() + at, sizeof segment);
    interpreter = interpreter || segment.p_type == PT_INTERP;
    // Again the offset is compared before it is subtracted. Only `p_filesz` counts, since a
    // segment may take more room in memory than in the file.
    if (segment.p_type == PT_LOAD &&
        (segment.p_offset > size || segment.p_filesz > size - segment.p_offset)) {
      return "is cut short: a segment lies past its end";
    }
  }
  // A shared library has no interpreter to run it: exec would jump into it.
  if (header.e_type == ET_DYN && !interpreter) return "is not a program (a shared library)";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> moduleFault(const std::filesystem::path& module) {
  // Without waiting: a FIFO opens at once this way, and is refused below.
  const int fd = open(module.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // `errno` is still the one `open` left, as nothing else has run since.
  if (fd < 0) return "cannot be read (" + std::generic_category().message(errno) + ")";
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return "is not a regular file";
  }
  const auto size = static_cast<std::uintmax_t>(status.st_size);
  const std::string bytes =
      readStart(fd, static_cast<std::size_t>(std::min<std::uintmax_t>(size, kHeadersWithin)));
  close(fd);
  // The size test also guards the look at `bytes[EI_CLASS]` below; an empty file ends here.
  if (bytes.size() < EI_NIDENT || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0) {
    return "is not a program (no ELF file)";
  }
  if (bytes[EI_CLASS] != ELFCLASS64 && bytes[EI_CLASS] != ELFCLASS32) {
    return "is not a program (an ELF file of no known class)";
  }
  const std::uint16_t machine = machineOf(bytes);
  // Asked before the program headers, so that a helper for another architecture is reported as
  // that, whatever else is wrong with it.
  if (const std::uint16_t own = ownMachine(); own != 0 && machine != own) {
    return "is built for " + machineText(machine) + ", not for " + machineName(own);
  }
  if (bytes[EI_CLASS] == ELFCLASS64) return elfFault<Elf64_Ehdr, Elf64_Phdr>(bytes, size);
  return elfFault<Elf32_Ehdr, Elf32_Phdr>(bytes, size);
}

// Looks nowhere but at `program`; what the constructor throws, such as `OladNotAnswering`, passes
// through to the caller.
std::unique_ptr<PortOutput> loadOlaOutput(const OlaSettings& settings,
                                          const std::filesystem::path& program,
                                          OlaHelperOutput::Note note) {
  if (const auto fault = moduleFault(program))
    throw std::runtime_error("cannot load the OLA output (" + program.string() + " " + *fault +
                             ")");
  return std::make_unique<OlaHelperOutput>(program, settings, OlaOutput::kReconnectEvery,
                                           std::move(note));
}

std::unique_ptr<PortOutput> loadOlaOutput(const OlaSettings& settings, OlaHelperOutput::Note note) {
  std::string why;
  for (const std::filesystem::path& place : modulePlaces()) {
    std::error_code ec;
    // With `ec` given, a place that cannot be examined counts as absent instead of throwing.
    if (!std::filesystem::exists(place, ec)) continue;
    if (const auto fault = moduleFault(place)) {
      // A faulty file does not end the search, but its reason is kept; if both places are faulty,
      // the later reason is the one told.
      why = place.string() + " " + *fault;
      continue;
    }
    // Moving `note` inside the loop is sound because this statement leaves it either way: a helper
    // that fails to start throws, and the next place is not tried.
    return std::make_unique<OlaHelperOutput>(place, settings, OlaOutput::kReconnectEvery,
                                             std::move(note));
  }
  // Empty only when no place held a file, since each fault puts a path and a reason in `why`.
  if (why.empty()) {
    throw std::runtime_error(std::string("cannot load the OLA output (") + kOlaModuleName +
                             " not found: install the package " + kOlaModulePackage + ")");
  }
  throw std::runtime_error("cannot load the OLA output (" + why + ")");
}

}  // namespace garland
