// The times file: eight entries of two numbers and a text.
#include <gtest/gtest.h>

#include <string>

#include "core/fatal_error.h"
#include "files/working_times.h"
#include "support/fakes.h"
#include "support/fatal_message.h"

namespace garland {
namespace {

using testing::ScratchDirectory;

using testing::fatalMessage;

// The 24 items of entries (11, 11, "data_1.qz4") to (88, 88, "data_8.qz4"),
// with `afterItem(i)` written behind item i (0 to 23).
template <typename Separator>
std::string timesFile(Separator afterItem) {
  // The separator is asked for with a running index, 3 * (e - 1) + i, so a layout can treat the
  // last item of an entry (i % 3 == 2) or of the file (index 23) differently. For e = 8 and i = 2
  // the index is 21 + 2 = 23.
  std::string file;
  for (int e = 1; e <= 8; ++e) {
    const std::string n = std::to_string(11 * e);
    const std::string items[] = {n, n, "\"data_" + std::to_string(e) + ".qz4\""};
    for (int i = 0; i < 3; ++i) file += items[i] + afterItem(3 * (e - 1) + i);
  }
  return file;
}

void expectTheEightEntries(const WorkingTimes& times) {
  for (int e = 1; e <= 8; ++e) {
    // Multiples of 11 are exact in float, so plain equality is enough. Entry e sits at index e -
    // 1.
    const WorkingTimeEntry expected{11.0f * static_cast<float>(e), 11.0f * static_cast<float>(e),
                                    "data_" + std::to_string(e) + ".qz4"};
    EXPECT_EQ(times.entries[static_cast<std::size_t>(e - 1)], expected) << "entry " << e;
  }
}

// Commas, line ends and runs of spaces after a number must separate items equally well, since
// entries need not match lines. SCOPED_TRACE names the layout when the shared helper reports a
// mismatch.
TEST(WorkingTimes, ReadsTheSameItemsInEveryLayout) {
  const struct {
    const char* name;
    std::string file;
  } layouts[] = {
      {"one line", timesFile([](int i) { return i == 23 ? "\r\n" : ","; })},
      {"24 lines", timesFile([](int) { return "\r\n"; })},
      {"8 lines of three", timesFile([](int i) { return i % 3 == 2 ? "\r\n" : ","; })},
      {"spaces between numbers", timesFile([](int i) { return i % 3 == 2 ? "\r\n" : "  "; })},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.name);
    ScratchDirectory dir;
    dir.write("times.qz4", layout.file);
    WorkingTimes times(dir.path());
    times.load();
    expectTheEightEntries(times);
  }
}

TEST(WorkingTimes, IgnoresWhatFollowsThe24thItem) {
  ScratchDirectory dir;
  // The surplus begins with a well-formed entry, so a reader that ran past the 24th item would
  // have something to pick up.
  dir.write("times.qz4", timesFile([](int) { return "\r\n"; }) + "99,99,\"extra\"\r\ngarbage");
  WorkingTimes times(dir.path());
  times.load();
  expectTheEightEntries(times);
}

TEST(WorkingTimes, UnquotedTextsAndNonNumbers) {
  ScratchDirectory dir;
  std::string file;
  // "x" reads as 0 rather than failing. The unquoted text loses its outer blanks but keeps the
  // inner ones: "  plain text 1  " becomes "plain text 1".
  for (int e = 1; e <= 8; ++e) file += "x,7.5,  plain text " + std::to_string(e) + "  \r\n";
  dir.write("times.qz4", file);
  WorkingTimes times(dir.path());
  times.load();
  for (int e = 1; e <= 8; ++e) {
    const WorkingTimeEntry expected{0, 7.5f, "plain text " + std::to_string(e)};
    EXPECT_EQ(times.entries[static_cast<std::size_t>(e - 1)], expected);
  }
}

TEST(WorkingTimes, TwentyThreeItemsAreTooFew) {
  ScratchDirectory dir;
  std::string file = timesFile([](int) { return "\r\n"; });
  // The cut falls before the opening quote, leaving 23 complete items and a line end, so the error
  // comes from the missing item and not from a broken text.
  file.resize(file.rfind("\"data_8"));  // drop the 24th item
  dir.write("times.qz4", file);
  WorkingTimes times(dir.path());
  EXPECT_EQ(fatalMessage([&] { times.load(); }), message::kInputPastEnd);
}

TEST(WorkingTimes, MissingFile) {
  ScratchDirectory dir;
  // Constructing the object on a directory without times.qz4 is fine; the error is raised by
  // load().
  WorkingTimes times(dir.path());
  EXPECT_EQ(fatalMessage([&] { times.load(); }), message::kFileNotFound);
}

}  // namespace
}  // namespace garland
