// Crash-safe saving: a process that saves the show over and over is killed
// with SIGKILL at random moments; the fragment file must be, every time,
// either the whole old show or the whole new one. A killed save may leave
// its temporary file behind, but only under a hidden name beside the file
// (".data_1.qz4.XXXXXX"); later saves do not remove such leftovers, the
// clean-up at start-up does.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/fatal_error.h"
#include "files/fragment_table.h"
#include "files/leftover_saves.h"
#include "support/fakes.h"

namespace garland {
namespace {

using testing::ScratchDirectory;

// Two large shows of different lengths and content, so that a file cut
// anywhere, or a mixture of the two, matches neither.
std::string largeShow(std::size_t fragments, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::string text;
  text.reserve(fragments * 4);
  for (std::size_t i = 0; i < fragments; ++i) {
    text += i % 50 == 0 ? "2001" : "";
    for (int k = 0; k < 4; ++k) text += static_cast<char>('0' + random() % 2);
  }
  return text;
}

// Saves `first` and `second` in turn for ever; writes one byte to `ready`
// after each save. Never returns.
[[noreturn]] void saveForever(const std::filesystem::path& dir, const std::string& first,
                              const std::string& second, int ready) {
  try {
    FragmentTable table(dir);
    for (unsigned n = 0;; ++n) {
      table.showText = n % 2 == 0 ? second : first;
      table.save();
      const char byte = 's';
      if (::write(ready, &byte, 1) != 1) ::_exit(3);
    }
  } catch (const FatalError&) {
    ::_exit(2);
  }
}

// The names in `dir` other than the fragment file.
std::vector<std::string> otherNames(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name != FragmentTable::kFileName) names.push_back(name);
  }
  return names;
}

TEST(CrashSafeSave, AKilledSaveLeavesTheWholeOldOrTheWholeNewFile) {
  ScratchDirectory dir;
  const std::string oldShow = largeShow(150000, 1);  // about 0.6 MB
  const std::string newShow = largeShow(190000, 2);  // about 0.8 MB
  const std::string oldFile = oldShow + "\r\n";
  const std::string newFile = newShow + "\r\n";
  dir.write(FragmentTable::kFileName, oldFile);

  const std::uint32_t seed = std::random_device()();
  SCOPED_TRACE("kill schedule seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delayMicros(0, 25000);
  const std::regex temporaryName(R"(\.data_1\.qz4\.[A-Za-z0-9]{6})");

  constexpr int kRounds = 30;
  int oldSeen = 0;
  int newSeen = 0;
  int temporaryLeft = 0;
  for (int round = 0; round < kRounds; ++round) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeEnds[0]);
      saveForever(dir.path(), oldShow, newShow, pipeEnds[1]);
    }
    ::close(pipeEnds[1]);
    // Half the rounds wait for a first finished save, the others may kill
    // the very first one.
    if (round % 2 == 0) {
      char byte = 0;
      ASSERT_EQ(::read(pipeEnds[0], &byte, 1), 1) << "the saving process ended by itself";
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(pipeEnds[0]);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the saving process ended with status " << status;

    const std::string file = dir.read(FragmentTable::kFileName);
    ASSERT_TRUE(file == oldFile || file == newFile)
        << "round " << round << ": the fragment file is neither show whole (" << file.size()
        << " bytes)";
    (file == oldFile ? oldSeen : newSeen) += 1;

    const std::vector<std::string> others = otherNames(dir.path());
    for (const std::string& name : others) {
      EXPECT_TRUE(std::regex_match(name, temporaryName)) << "round " << round << ": " << name;
    }
    temporaryLeft = static_cast<int>(others.size());
  }
  RecordProperty("old_file_seen", oldSeen);
  RecordProperty("new_file_seen", newSeen);
  RecordProperty("temporary_files_left", temporaryLeft);

  // The program goes on saving after the crashes; the files a killed save
  // left behind do not get in the way.
  FragmentTable table(dir.path());
  table.showText = "1111";
  table.save();
  EXPECT_EQ(dir.read(FragmentTable::kFileName), "1111\r\n");
  table.reload();
  EXPECT_EQ(table.showText, "1111");

  // Whatever the killed saves left, the start-up's clean-up takes away.
  removeLeftoverSaves(dir.path());
  EXPECT_EQ(otherNames(dir.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace garland
