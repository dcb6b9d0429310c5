// Large and odd shows through the whole program: a fragment file of 1 MB,
// and files that hold every byte 0-255. Each plays, goes through the
// editor's navigation, edit, add and delete, and must end as the file that
// the cuts and joins of those edits give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/key_code.h"
#include "files/fragment_table.h"
#include "support/app_harness.h"

namespace garland {
namespace {

using testing::AppHarness;
using testing::ScratchDirectory;

KeyCode scanKey(std::uint8_t code) {
  return KeyCode::extended(code);
}
KeyCode enter() {
  return KeyCode::character(ch::kEnter);
}

// The byte a lamp fragment of digits 0 and 1 puts on the port.
std::uint8_t lampByte(std::string_view fragment) {
  int byte = 0;
  for (std::size_t k = 0; k < fragment.size() && k < 4; ++k)
    if (fragment[k] == '1') byte |= 1 << k;
  return static_cast<std::uint8_t>(byte);
}

// The oracle of the editor's operations on a show text (fragment numbers
// whole): head, middle and tail.
std::string replaced(const std::string& show, std::size_t n, std::string_view text) {
  return show.substr(0, 4 * n) + std::string(text) + show.substr(4 * n + 4);
}
std::string added(const std::string& show, std::size_t n, std::string_view text) {
  return show.substr(0, 4 * n + 4) + std::string(text) + show.substr(4 * n + 4);
}
std::string deleted(const std::string& show, std::size_t n) {
  return show.substr(0, 4 * n) + show.substr(4 * n + 4);
}

// A whole session at the keyboard, typed while the program waits.
class Session {
 public:
  explicit Session(AppHarness& h) : h_(h) {}

  // Lets the show play `fragments` lamp fragments, then stops it.
  Session& playThenStop(int fragments) {
    h_.typeLater(std::string(static_cast<std::size_t>(fragments), 'x'));
    h_.typeLater(" ");
    return *this;
  }
  Session& key(KeyCode k) {
    h_.pressLater(k);
    return *this;
  }
  Session& keys(std::string_view text) {
    h_.typeLater(text);
    return *this;
  }
  // A typed line and ENTER.
  Session& line(std::string_view text) {
    h_.typeLater(text);
    h_.pressLater(enter());
    return *this;
  }
  Session& then(std::function<void()> action) {
    h_.doLater(std::move(action));
    return *this;
  }
  Session& edit(std::size_t n, std::string_view text) {
    return keys("R").line(std::to_string(n)).line(text);
  }
  Session& add(std::size_t after, std::string_view text) {
    return key(scanKey(scan::kIns)).line(std::to_string(after)).line(text);
  }
  Session& remove(std::size_t n) {
    return key(scanKey(scan::kDel)).line(std::to_string(n)).key(enter());
  }

 private:
  AppHarness& h_;
};

std::string randomLampShow(std::size_t characters, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::string show;
  show.reserve(characters);
  while (show.size() < characters) show += static_cast<char>('0' + random() % 2);
  return show;
}

constexpr std::uint8_t kOn = 0xDB;   // █
constexpr std::uint8_t kOff = 0xFE;  // ■

// The list rows of the editor: fragment topNumber + i stands on row 3 + 2i,
// its lamp marks in columns 11 to 14.
void expectListedMarks(const AppHarness& h, const std::string& show, std::size_t top, int rows) {
  for (int i = 0; i < rows; ++i) {
    const std::size_t n = top + static_cast<std::size_t>(i);
    for (int k = 0; k < 4; ++k) {
      const char digit = show[4 * n + static_cast<std::size_t>(k)];
      EXPECT_EQ(h.cell(3 + 2 * i, 11 + k).ch, digit == '1' ? kOn : kOff)
          << "fragment " << n << ", lamp " << k + 1;
    }
  }
}

// The port bytes of a show's first lamp fragments: every byte written from
// `from` on must be the next fragment's, and at least `atLeast` of them.
void expectPlayedFromStart(const AppHarness& h, std::size_t from, const std::string& show,
                           std::size_t atLeast) {
  const std::vector<std::uint8_t> bytes = h.portBytes();
  ASSERT_GE(bytes.size(), from + atLeast);
  for (std::size_t i = from; i < bytes.size(); ++i)
    EXPECT_EQ(bytes[i], lampByte(std::string_view(show).substr(4 * (i - from), 4)))
        << "fragment " << i - from;
}

TEST(LargeShow, OneMegabyteFilePlaysScrollsEditsAndSaves) {
  const std::string show = randomLampShow(1 << 20, 7);  // 262144 fragments, the last 262143
  AppHarness h([&](ScratchDirectory& d) { d.write(FragmentTable::kFileName, show + "\r\n"); });

  const std::string edited = replaced(show, 262140, "0110");
  const std::string grown = added(edited, 1500, "10101010");
  const std::string shrunk = deleted(grown, 3);
  std::size_t secondShowFrom = 0;
  Session(h)
      .playThenStop(20)
      .keys("E")
      .then([&] { EXPECT_NE(h.row(7).find("Количество фрагментов - %262143"), std::string::npos); })
      .key(scanKey(scan::kEnd))
      .then([&] { expectListedMarks(h, show, 262144 - 17, 17); })
      .key(scanKey(scan::kPgUp))
      .then([&] { expectListedMarks(h, show, 262144 - 17 - 18, 19); })
      .edit(262140, "0110")
      .then([&] { EXPECT_EQ(h.dir.read(FragmentTable::kFileName), edited + "\r\n"); })
      .add(1500, "10101010")
      .then([&] {
        EXPECT_NE(h.row(7).find("Количество фрагментов - %262145"), std::string::npos) << h.row(7);
      })
      .remove(3)
      .key(scanKey(scan::kHome))
      .then([&] { expectListedMarks(h, shrunk, 0, 19); })
      .keys("Q")
      .then([&] { secondShowFrom = h.portBytes().size(); })
      .playThenStop(10);
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.terminal.laterLeft(), 0u);

  // The first show played from its start, and so did the changed one after
  // the editor.
  const std::vector<std::uint8_t> bytes = h.portBytes();
  ASSERT_GT(secondShowFrom, 0u);
  expectPlayedFromStart(h, secondShowFrom, shrunk, 10);
  const std::vector<std::uint8_t> first(bytes.begin(),
                                        bytes.begin() + static_cast<long>(secondShowFrom));
  ASSERT_GE(first.size(), 20u);
  for (std::size_t i = 0; i < first.size(); ++i)
    EXPECT_EQ(first[i], lampByte(std::string_view(show).substr(4 * i, 4))) << "fragment " << i;

  EXPECT_EQ(h.dir.read(FragmentTable::kFileName), shrunk + "\r\n");
  EXPECT_EQ(h.app.system().table.showText, shrunk);
  EXPECT_EQ(h.app.system().table.groupCount, static_cast<double>(shrunk.size()) / 4);
}

// Every byte 0-255 in order: the first item ends at the CR (13), the lone
// LF (10) before it is dropped, and nothing after the first Ctrl-Z (26)
// counts. What is left is a show of three fragments of control characters.
TEST(OddShow, EveryByteInOrderReadsUpToTheFirstCarriageReturn) {
  std::string file;
  for (int b = 0; b < 256; ++b) file += static_cast<char>(b);
  file += "\r\n";
  AppHarness h([&](ScratchDirectory& d) { d.write(FragmentTable::kFileName, file); });

  const std::string show("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0b\x0c", 12);
  const std::string edited = replaced(show, 1, "1111");
  Session(h)
      .playThenStop(3)
      .keys("E")
      .then([&] {
        EXPECT_EQ(h.app.system().table.showText, show);
        EXPECT_NE(h.row(7).find("Количество фрагментов -    2"), std::string::npos) << h.row(7);
        // Nothing is written back until the operator changes the show.
        EXPECT_EQ(h.dir.read(FragmentTable::kFileName), file);
      })
      .edit(1, "1111")
      .keys("Q")
      .playThenStop(3);
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.terminal.laterLeft(), 0u);

  // None of the control characters is a digit: every lamp is dark, until
  // the edited show lights all four in its fragment 1.
  const std::vector<std::uint8_t> bytes = h.portBytes();
  ASSERT_FALSE(bytes.empty());
  EXPECT_NE(std::find(bytes.begin(), bytes.end(), 15), bytes.end());
  for (const std::uint8_t b : bytes) EXPECT_TRUE(b == 0 || b == 15) << int{b};
  EXPECT_EQ(h.dir.read(FragmentTable::kFileName), edited + "\r\n");
  EXPECT_EQ(h.app.system().table.showText, edited);
}

// Every byte a show text can hold (all but LF, CR, Ctrl-Z and the comma,
// which end an item), the CP866 letters and the glyph bytes included, then
// a comma and the rest: the show reads back whole through every edit.
TEST(OddShow, EveryByteAShowCanHoldSurvivesPlayEditAddAndDelete) {
  std::string show;
  for (int b = 0; b < 256; ++b)
    if (b != '\n' && b != '\r' && b != 26 && b != ',') show += static_cast<char>(b);
  ASSERT_EQ(show.size(), 252u);
  AppHarness h(
      [&](ScratchDirectory& d) { d.write(FragmentTable::kFileName, show + ",\n\r\x1a" + "\r\n"); });

  const std::string content = "\xB0\"\xFF\x80 9";  // ░, a quote, the no-break glyph, А, a blank
  const std::string edited = replaced(show, 60, "1001");
  const std::string grown = added(edited, 0, content);
  const std::string shrunk = deleted(grown, 10);
  Session(h)
      .playThenStop(5)
      .keys("E")
      .then([&] { EXPECT_EQ(h.app.system().table.showText, show); })
      .key(scanKey(scan::kEnd))
      .key(scanKey(scan::kPgUp))
      .key(scanKey(scan::kPgDn))
      .edit(60, "1001")
      .add(0, content)
      .remove(10)
      .keys("Q")
      .playThenStop(5);
  EXPECT_EQ(h.run(), std::nullopt);
  EXPECT_EQ(h.terminal.laterLeft(), 0u);

  EXPECT_FALSE(h.portBytes().empty());
  EXPECT_EQ(h.dir.read(FragmentTable::kFileName), shrunk + "\r\n");
  EXPECT_EQ(h.app.system().table.showText, shrunk);
}
}  // namespace
}  // namespace garland
