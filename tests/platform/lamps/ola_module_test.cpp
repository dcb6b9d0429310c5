// The OLA helper is looked at before it is started: a file cut short (which
// exec would turn into a SIGBUS), no ELF file at all, one built for another
// machine, and anything but a regular file (a FIFO must not hold the start
// up) are refused with their reason, said after the file's name.
#include "platform/lamps/ola_module.h"

#include <elf.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "support/fakes.h"

namespace garland {
namespace {

namespace fs = std::filesystem;

// This test program itself: a whole ELF file, as a module is.
std::string wholeElfFile() {
  const fs::path self = fs::read_symlink("/proc/self/exe");
  std::string bytes(fs::file_size(self), '\0');
  std::ifstream(self, std::ios::binary)
      .read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// The same with another ELF machine in its header.
std::string forAnotherMachine(std::string bytes) {
  std::uint16_t machine = 0;
  std::memcpy(&machine, bytes.data() + offsetof(Elf64_Ehdr, e_machine), sizeof machine);
  const std::uint16_t other = machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
  std::memcpy(bytes.data() + offsetof(Elf64_Ehdr, e_machine), &other, sizeof other);
  return bytes;
}

TEST(OlaModule, AWholeProgramIsTakenAndEveryOtherFileRefusedWithItsReason) {
  testing::ScratchDirectory dir;
  const std::string whole = wholeElfFile();
  ASSERT_GT(whole.size(), 40000u);
  const struct {
    const char* name;
    std::string bytes;
    const char* fault;  // the start of the reason; null for none
  } cases[] = {
      {"whole", whole, nullptr},
      {"first-20000", whole.substr(0, 20000), "is cut short"},
      {"first-40", whole.substr(0, 40), "is cut short"},
      {"text", "not a program at all\n", "is not a program (no ELF file)"},
      {"empty", "", "is not a program (no ELF file)"},
      {"other-machine", forAnotherMachine(whole), "is built for "},
  };
  for (const auto& c : cases) {
    dir.write(c.name, c.bytes);
    const auto fault = moduleFault(dir.path() / c.name);
    if (c.fault == nullptr) {
      EXPECT_EQ(fault, std::nullopt) << c.name;
    } else {
      ASSERT_TRUE(fault.has_value()) << c.name;
      EXPECT_EQ(fault->rfind(c.fault, 0), 0u) << c.name << ": " << *fault;
    }
  }
  const auto other = moduleFault(dir.path() / "other-machine");
  ASSERT_TRUE(other.has_value());
#if defined(__x86_64__)
  EXPECT_EQ(*other, "is built for arm64 (ELF machine 183), not for amd64");
#endif
  EXPECT_EQ(moduleFault(dir.path() / "missing"), "cannot be read (No such file or directory)");
  EXPECT_EQ(moduleFault(dir.path()), "is not a regular file");
}

TEST(OlaModule, AFifoInTheHelpersPlaceIsRefusedAtOnce) {
  testing::ScratchDirectory dir;
  const fs::path fifo = dir.path() / "garland-ola";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening it to read would wait for a writer for ever.
  EXPECT_EQ(moduleFault(fifo), "is not a regular file");
  try {
    (void)loadOlaOutput(OlaSettings{}, fifo);
    ADD_FAILURE() << "a FIFO was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot load the OLA output (" + fifo.string() + " is not a regular file)");
  }
}

}  // namespace
}  // namespace garland
