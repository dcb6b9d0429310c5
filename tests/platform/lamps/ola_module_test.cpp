// The OLA module is looked at before it is loaded: a file cut short (which
// loading would turn into a SIGBUS) or no ELF file at all is refused with
// its reason.
#include "platform/lamps/ola_module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

TEST(OlaModule, AWholeModuleIsTakenAndOneCutShortOrNoElfFileIsRefused) {
  testing::ScratchDirectory dir;
  const std::string whole = wholeElfFile();
  ASSERT_GT(whole.size(), 40000u);
  const struct {
    const char* name;
    std::string bytes;
    const char* fault;  // a part of the reason; null for none
  } cases[] = {
      {"whole.so", whole, nullptr},
      {"first-20000.so", whole.substr(0, 20000), "cut short"},
      {"first-40.so", whole.substr(0, 40), "cut short"},
      {"text.so", "not a module at all\n", "not a module"},
      {"empty.so", "", "not a module"},
  };
  for (const auto& c : cases) {
    dir.write(c.name, c.bytes);
    const auto fault = moduleFault(dir.path() / c.name);
    if (c.fault == nullptr) {
      EXPECT_EQ(fault, std::nullopt) << c.name;
    } else {
      ASSERT_TRUE(fault.has_value()) << c.name;
      EXPECT_NE(fault->find(c.fault), std::string::npos) << c.name << ": " << *fault;
    }
  }
  EXPECT_EQ(moduleFault(dir.path() / "missing.so"), "cannot be read");
}

}  // namespace
}  // namespace garland
