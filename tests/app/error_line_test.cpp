// After a fatal error the program has, besides the report on the screen, one
// line for standard error that names the data file and its directory, or
// the message alone for an error about no file; an allocation failure is
// reported like any other error.
#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "core/directory_name.h"
#include "core/fatal_error.h"
#include "support/app_harness.h"
#include "support/screen_dump.h"

namespace garland {
namespace {

using testing::AppHarness;

// Whether a row of the screen begins with the report of `message`.
bool reportedOnScreen(const AppHarness& h, const std::string& message) {
  for (int r = 1; r <= 25; ++r)
    if (h.row(r).rfind(message + " in module ", 0) == 0) return true;
  return false;
}

struct FileCase {
  const char* name;
  const char* file;
  const char* content;  // nullptr: the file is missing
  const char* message;
  friend void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }
};

class ErrorLine : public ::testing::TestWithParam<FileCase> {};

TEST_P(ErrorLine, NamesTheFileAndItsDirectory) {
  const FileCase& c = GetParam();
  AppHarness h([&](testing::ScratchDirectory& d) {
    if (c.content != nullptr)
      d.write(c.file, c.content);
    else
      std::filesystem::remove(d.path() / c.file);
  });
  h.typeLater("xy");
  EXPECT_EQ(h.run(), 1);
  // The report on the screen is as ever.
  EXPECT_EQ(h.row(2).rfind(std::string(c.message) + " in module ", 0), 0u) << h.row(2);
  EXPECT_EQ(h.app.errorLine(), std::string("garland: ") + c.file + " in " +
                                   directoryName(h.dir.path()) + ": " + c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Application, ErrorLine,
    ::testing::Values(FileCase{"ShowFileMissing", "data_1.qz4", nullptr, "File not found"},
                      FileCase{"ShowFileEmpty", "data_1.qz4", "", "Input past end of file"},
                      FileCase{"SpeedFileBlank", "speed.qz4", "   ", "Input past end of file"},
                      FileCase{"TimesFileShort", "times.qz4", "1,2,a\r\n",
                               "Input past end of file"},
                      FileCase{"TimesFileMissing", "times.qz4", nullptr, "File not found"}),
    [](const auto& each) { return std::string(each.param.name); });

TEST(ErrorLine, AShowLargerThanTheBoundIsOutOfMemory) {
  AppHarness h([](testing::ScratchDirectory& d) {
    std::filesystem::remove(d.path() / "data_1.qz4");
    std::filesystem::create_symlink("/dev/zero", d.path() / "data_1.qz4");
  });
  h.typeLater("xy");
  EXPECT_EQ(h.run(), 1);
  EXPECT_EQ(h.row(2).rfind("Out of memory in module ", 0), 0u) << h.row(2);
  EXPECT_EQ(h.app.errorLine(),
            "garland: data_1.qz4 in " + directoryName(h.dir.path()) + ": Out of memory");
}

TEST(ErrorLine, AnErrorAboutNoFileGivesTheMessageAlone) {
  AppHarness h;
  h.doLater([] { raiseFatal(message::kIllegalFunctionCall); });
  h.typeLater("xy");
  EXPECT_EQ(h.run(), 1);
  EXPECT_TRUE(reportedOnScreen(h, "Illegal function call")) << testing::textDump(h.screen());
  EXPECT_EQ(h.app.errorLine(), "garland: Illegal function call");
}

TEST(ErrorLine, AnAllocationFailureAnywhereIsReportedAsOutOfMemory) {
  AppHarness h;
  h.doLater([] { throw std::bad_alloc(); });
  h.typeLater("xy");
  EXPECT_EQ(h.run(), 1);
  EXPECT_TRUE(reportedOnScreen(h, "Out of memory")) << testing::textDump(h.screen());
  EXPECT_EQ(h.app.errorLine(), "garland: Out of memory");
}

TEST(ErrorLine, AFailureOfTheSystemBeneathIsReportedLikeTheProgramsOwn) {
  AppHarness h;
  h.doLater([] {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "thread");
  });
  h.typeLater("xy");
  EXPECT_EQ(h.run(), 1);
  const std::string what =
      std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread")
          .what();
  EXPECT_TRUE(reportedOnScreen(h, what)) << testing::textDump(h.screen());
  EXPECT_EQ(h.app.errorLine(), "garland: " + what);
}

// Nobody may be at the keyboard: the line is told as soon as the report is
// on the screen, while it still waits for its key (here one that never
// comes), and once only.
TEST(ErrorLine, IsToldWhileTheReportWaitsForItsKey) {
  AppHarness h(
      [](testing::ScratchDirectory& d) { std::filesystem::remove(d.path() / "times.qz4"); });
  std::vector<std::string> told;
  bool onScreen = false;
  h.errorShown = [&](const std::string& line) {
    told.push_back(line);
    onScreen = reportedOnScreen(h, "File not found");
  };
  EXPECT_EQ(h.run(), std::nullopt) << "still waiting for the key";
  EXPECT_EQ(told, (std::vector<std::string>{"garland: times.qz4 in " + directoryName(h.dir.path()) +
                                            ": File not found"}));
  EXPECT_TRUE(onScreen) << "the report was on the screen by then";
}

TEST(ErrorLine, NoneAfterTheOperatorsExitOrABreak) {
  AppHarness h;
  h.typeLater(" \x1b\r");  // stop the show, ESC, ENTER
  EXPECT_EQ(h.run(), 0);
  EXPECT_EQ(h.app.errorLine(), "");

  AppHarness broken;
  broken.doLater([] { throw BreakRequest(); });
  broken.typeLater("xy");
  int told = 0;
  broken.errorShown = [&](const std::string&) { ++told; };
  EXPECT_EQ(broken.run(), 1);
  EXPECT_EQ(broken.app.errorLine(), "");
  EXPECT_EQ(told, 0) << "the operator who broke off is at the keyboard";
}

}  // namespace
}  // namespace garland
