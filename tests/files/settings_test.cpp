// The settings file: port digit and speed text.
#include <gtest/gtest.h>

#include <string>

#include "core/fatal_error.h"
#include "files/settings.h"
#include "support/case_names.h"
#include "support/fakes.h"
#include "support/fatal_message.h"
#include "support/port_at.h"

namespace garland {
namespace {

using testing::ScratchDirectory;

using testing::fatalMessage;

// One file text and what load() must make of it. The text is trimmed and cut at the first comma;
// its first character picks the port and its last three characters are the speed.
struct LoadCase {
  // Ends up in the test's name, so it must be unique in the table and hold only letters, digits
  // and underscores.
  const char* name;
  std::string file;
  int portAddress;  // of the chosen port; 0 for none, as Settings starts
  float speed;
  // A third of the speed, rounded down: 50 / 3 gives 16, and -5 / 3 gives -2 rather than -1.
  float delayMultiplier;
  // GoogleTest finds this by argument lookup and shows the case name in place of the raw bytes of
  // the struct.
  friend void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }
};

class SettingsLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(SettingsLoad, ReadsPortAndSpeed) {
  const auto& c = GetParam();
  ScratchDirectory dir;
  dir.write("speed.qz4", c.file);
  Settings settings(dir.path());
  settings.load();
  EXPECT_EQ(settings.port, testing::portAt(c.portAddress));
  EXPECT_FLOAT_EQ(settings.speed, c.speed);
  EXPECT_FLOAT_EQ(settings.delayMultiplier, c.delayMultiplier);
}

// With fewer than four characters the port digit is itself among the last three, so "2" gives port
// 632 and speed 2. "212345" skips the middle and reads "345". Text that is no number counts as
// speed 0.
const LoadCase kLoadCases[] = {
    {"Lpt1Speed50", "1050\r\n", 888, 50, 16},
    {"Lpt3Speed999", "3999\r\n", 956, 999, 333},
    {"Lpt2Speed150", "2150\r\n", 632, 150, 50},
    {"PortDigitAlone", "2\r\n", 632, 2, 0},
    {"Lpt1Alone", "1\r\n", 888, 1, 0},
    {"SpacesAround", "  1050  \r\n", 888, 50, 16},
    {"CommaCuts", "1,050\r\n", 888, 1, 0},
    {"UnknownPortDigit", "x123\r\n", 0, 123, 41},
    {"NegativeSpeed", "1-05\r\n", 888, -5, -2},
    {"SpeedNotANumber", "3abc\r\n", 956, 0, 0},
    {"LongerTextUsesLastThree", "212345\r\n", 632, 345, 115},
    {"EmptyLine", "\r\n", 0, 0, 0},
    {"NoLineEnd", "3030", 956, 30, 10},
};

INSTANTIATE_TEST_SUITE_P(Files, SettingsLoad, ::testing::ValuesIn(kLoadCases),
                         testing::ByCaseName());

// The port is set beforehand because an empty one could not show whether load() keeps or clears
// it. The speed of the same line is still taken.
TEST(Settings, UnknownPortDigitKeepsThePort) {
  ScratchDirectory dir;
  dir.write("speed.qz4", "9050\r\n");
  Settings settings(dir.path());
  settings.port = PortIndex::ofDigit('2');
  settings.load();
  EXPECT_EQ(settings.port, PortIndex::ofDigit('2'));
  EXPECT_FLOAT_EQ(settings.speed, 50);
}

TEST(Settings, SetSpeedSetsTheMultiplierToo) {
  const struct {
    // The negative pairs tell rounding down from cutting off: -1 / 3 must give -1, not 0.
    float speed, multiplier;
  } cases[] = {{0, 0}, {2, 0}, {3, 1}, {50, 16}, {999, 333}, {1000, 333}, {-5, -2}, {-1, -1}};
  for (const auto& c : cases) {
    Settings settings;
    settings.setSpeed(c.speed);
    EXPECT_FLOAT_EQ(settings.speed, c.speed);
    EXPECT_FLOAT_EQ(settings.delayMultiplier, c.multiplier) << c.speed;
  }
}

struct SaveCase {
  const char* name;
  std::string before;
  // Whatever is not 's' runs savePort.
  char op;  // 's' saveSpeed, 'p' savePort
  std::string argument;
  std::string after;
  friend void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }
};

class SettingsSave : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SettingsSave, KeepsTheOtherHalfOfTheFile) {
  const auto& c = GetParam();
  ScratchDirectory dir;
  dir.write("speed.qz4", c.before);
  // No load() here, so the half that is kept can come only from the file.
  Settings settings(dir.path());
  if (c.op == 's') {
    settings.saveSpeed(c.argument);
  } else {
    // at() throws on an empty argument, so a port case needs at least one character.
    settings.savePort(c.argument.at(0));
  }
  EXPECT_EQ(dir.read("speed.qz4"), c.after);
  // The save operations touch the file only.
  EXPECT_FLOAT_EQ(settings.speed, 0);
  EXPECT_EQ(settings.port, std::nullopt);
}

// saveSpeed writes the old first character plus the argument; savePort writes the new digit plus
// the old last three characters. So "12345" with port 3 becomes "3345", and a lone "1" becomes
// "31".
const SaveCase kSaveCases[] = {
    {"Speed", "2150\r\n", 's', "045", "2045\r\n"},
    {"EmptySpeed", "2150\r\n", 's', "", "2\r\n"},
    {"SpeedOnEmptyText", "\r\n", 's', "007", "007\r\n"},
    {"SpeedDropsTheRestOfTheFile", "1030,x\r\nmore\r\n", 's', "999", "1999\r\n"},
    {"Port", "2150\r\n", 'p', "1", "1150\r\n"},
    {"PortOnDigitAlone", "1\r\n", 'p', "3", "31\r\n"},
    {"PortOnLongText", "12345\r\n", 'p', "3", "3345\r\n"},
    {"PortOnEmptyText", "\r\n", 'p', "2", "2\r\n"},
    {"PortOnTrimmedText", "  1050  \r\n", 'p', "2", "2050\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Files, SettingsSave, ::testing::ValuesIn(kSaveCases),
                         testing::ByCaseName());

TEST(Settings, SavesTakeTheKeptHalfFromTheFileAsItIsNow) {
  ScratchDirectory dir;
  dir.write("speed.qz4", "1050\r\n");
  Settings settings(dir.path());
  settings.load();
  // Changed behind the loaded object: a save from memory would give "1999" here, not "3999".
  dir.write("speed.qz4", "3123\r\n");
  settings.saveSpeed("999");
  EXPECT_EQ(dir.read("speed.qz4"), "3999\r\n");
  dir.write("speed.qz4", "2777\r\n");
  settings.savePort('1');
  EXPECT_EQ(dir.read("speed.qz4"), "1777\r\n");
}

// The old "1" is kept as the speed half, the file becomes "31", and the next load takes both
// characters as the speed: 31, multiplier 10.
TEST(Settings, SavedPortDigitAloneReadsAsSpeedNextTime) {
  ScratchDirectory dir;
  dir.write("speed.qz4", "1\r\n");
  Settings settings(dir.path());
  settings.savePort('3');
  Settings next(dir.path());
  next.load();
  EXPECT_EQ(next.port, PortIndex::ofDigit('3'));
  EXPECT_FLOAT_EQ(next.speed, 31);
  EXPECT_FLOAT_EQ(next.delayMultiplier, 10);
}

TEST(Settings, Failures) {
  ScratchDirectory dir;
  Settings settings(dir.path());
  EXPECT_EQ(fatalMessage([&] { settings.load(); }), message::kFileNotFound);
  EXPECT_EQ(fatalMessage([&] { settings.saveSpeed("050"); }), message::kFileNotFound);
  EXPECT_EQ(fatalMessage([&] { settings.savePort('2'); }), message::kFileNotFound);
  // A failed save must not create the file.
  EXPECT_FALSE(dir.exists("speed.qz4"));
  // Blanks without a line end count as no line at all, unlike "\r\n", which loads as an empty one.
  dir.write("speed.qz4", "   ");
  EXPECT_EQ(fatalMessage([&] { settings.load(); }), message::kInputPastEnd);
  EXPECT_EQ(fatalMessage([&] { settings.saveSpeed("050"); }), message::kInputPastEnd);
  EXPECT_EQ(dir.read("speed.qz4"), "   ");
}

}  // namespace
}  // namespace garland
