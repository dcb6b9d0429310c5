/*
 * Turns a screen grid into text and back, and compares that text with a stored file. After the
 * header each screen row takes three lines, so row r starts at line index 3r - 2. goldenScreenText
 * writes this layout, goldenScreenGrid reads it, and differences turns a line index back into a
 * row, so the three must change together. expectGoldenScreen either rewrites the file or compares
 * with it, depending on the environment.
 */
#include "support/golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/cp866.h"

namespace garland::testing {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";
// Differences listed when a screen does not match.
constexpr int kMostDifferences = 20;

// The header is part of the compared text, so a change to its wording makes every stored file
// differ until it is written anew.
std::string header(const ScreenGrid& grid) {
  return "screen of " + std::to_string(grid.rows()) +
         " rows; under each text row its foreground (0-F) and background (0-7, 8-F blinking)"
         " colours, one digit a cell\n";
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The characters of a UTF-8 line, one string each.
std::vector<std::string> characters(const std::string& utf8) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte alone gives the length, so the text must be valid UTF-8: 0xD0 starts two
    // bytes, 0xE2 three.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    out.push_back(utf8.substr(i, length));
    i += length;
  }
  return out;
}

// The cells in which the golden text and the screen's text differ, row by
// row, at most kMostDifferences of them.
std::string differences(const std::string& expected, const std::string& actual) {
  const std::vector<std::string> want = lines(expected);
  const std::vector<std::string> got = lines(actual);
  // want is tested for emptiness before front() is called; got needs no such test, as
  // goldenScreenText puts out a header first. Past this point both have the same number of lines.
  if (want.empty() || want.front() != got.front() || want.size() != got.size())
    return "the golden file is of another size or format\n";
  static constexpr const char* kWhat[] = {"character", "foreground", "background"};
  std::ostringstream out;
  int listed = 0;
  for (std::size_t k = 1; k < want.size(); ++k) {
    if (want[k] == got[k]) continue;
    const std::vector<std::string> a = characters(want[k]);
    const std::vector<std::string> b = characters(got[k]);
    for (std::size_t c = 0; c < std::max(a.size(), b.size()); ++c) {
      const std::string wanted = c < a.size() ? a[c] : "";
      const std::string seen = c < b.size() ? b[c] : "";
      if (wanted == seen) continue;
      // Twenty differences are written out; the twenty-first only adds the dots.
      if (listed++ == kMostDifferences) return out.str() + "...\n";
      // Line index 5, for example, gives row (5 - 1) / 3 + 1 = 2 and kind (5 - 1) % 3 = 1, the
      // foreground.
      out << "row " << (k - 1) / 3 + 1 << ", column " << c + 1 << ": " << kWhat[(k - 1) % 3] << " '"
          << wanted << "' in the file, '" << seen << "' on the screen\n";
    }
  }
  return out.str();
}

std::filesystem::path goldenFile(std::string_view name) {
  return std::filesystem::path(GARLAND_TEST_SOURCE_DIR) / "golden" / (std::string(name) + ".txt");
}

}  // namespace

std::string goldenFileText(std::string_view name) {
  std::ifstream in(goldenFile(name), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

ScreenGrid goldenScreenGrid(std::string_view name) {
  const std::vector<std::string> rows = lines(goldenFileText(name));
  // The header and one full row make four lines, the least that holds a screen.
  if (rows.size() < 4) return ScreenGrid(1);
  // A file of 76 lines gives 25 rows. The division drops an incomplete last row, which keeps the
  // three indexes below within rows.
  ScreenGrid grid(static_cast<int>((rows.size() - 1) / 3));
  // A character that is not in kHex gives npos, whose low four bits make 15.
  const auto digit = [](char c) { return static_cast<int>(std::string_view(kHex).find(c) & 15); };
  for (int r = 1; r <= grid.rows(); ++r) {
    const std::size_t first = static_cast<std::size_t>(r) * 3 - 2;  // the row's text line
    const std::vector<std::string> text = characters(rows[first]);
    const std::string& foreground = rows[first + 1];
    const std::string& background = rows[first + 2];
    for (int c = 1; c <= ScreenGrid::kColumns; ++c) {
      const auto i = static_cast<std::size_t>(c - 1);
      // A short line ends the row early; its remaining cells stay as the new grid has them.
      if (i >= text.size() || i >= foreground.size() || i >= background.size()) break;
      const std::string bytes = utf8ToCp866(text[i]);
      // Foreground F over background 1 gives 15 | 1 << 4, that is 0x1F; goldenScreenText splits it
      // the same way.
      const auto attr = static_cast<Attribute>(digit(foreground[i]) | digit(background[i]) << 4);
      grid.at(r, c) = Cell{static_cast<std::uint8_t>(bytes.empty() ? '?' : bytes[0]), attr};
    }
  }
  return grid;
}

std::string goldenScreenText(const ScreenGrid& grid) {
  std::string out = header(grid);
  for (int r = 1; r <= grid.rows(); ++r) {
    std::string foreground;
    std::string background;
    for (int c = 1; c <= ScreenGrid::kColumns; ++c) {
      const Attribute attr = grid.at(r, c).attr;
      foreground += kHex[attr & 15];
      // The high half indexes kHex directly, so an attribute must not exceed 0xFF.
      background += kHex[attr >> 4];
    }
    out.append(cp866ToUtf8(grid.rowBytes(r))).append("\n");
    out.append(foreground).append("\n").append(background).append("\n");
  }
  return out;
}

void expectGoldenScreen(const ScreenGrid& grid, std::string_view name) {
  const std::filesystem::path file = goldenFile(name);
  const std::string actual = goldenScreenText(grid);
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read on the test's thread; no test sets it
  if (std::getenv("GARLAND_UPDATE_GOLDEN") != nullptr) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << actual;
    // A failed ASSERT returns from this function only; the test that called it carries on.
    ASSERT_TRUE(out) << "cannot write the golden screen " << file;
    // An updating run compares nothing, so it cannot fail over a changed screen.
    return;
  }
  // Asked separately because goldenFileText gives the same empty text for a missing file and an
  // empty one.
  ASSERT_TRUE(std::filesystem::exists(file))
      << "no golden screen " << file << " (run with GARLAND_UPDATE_GOLDEN=1)";
  const std::string expected = goldenFileText(name);
  EXPECT_EQ(expected, actual) << "the screen differs from " << file << ":\n"
                              << differences(expected, actual);
}

}  // namespace garland::testing
