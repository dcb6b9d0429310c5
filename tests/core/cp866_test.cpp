// The CP866 table, its reverse, the _cp literal and the UTF-8 conversions.
#include "core/cp866.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <set>

namespace garland {
namespace {

// Checks the 256-entry table from CP866 codes to Unicode, then the functions that have to agree
// with it. The table is pinned first, as distinct one-column characters and then range by range;
// the reverse lookups, the literal and the UTF-8 conversions are then compared with the same
// codes. A character listed twice would also fail the reverse test, since one lookup cannot return
// two codes.
TEST(Cp866Test, AllCodesAreDistinctSingleWidthCharacters) {
  // wcwidth by the rules of UTF-8, for this thread only.
  const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  // A missing locale ends the test here, before the thread's locale has been switched.
  ASSERT_NE(utf8, nullptr);
  const locale_t before = uselocale(utf8);
  std::set<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    const char32_t c = kCp866ToUnicode[static_cast<std::size_t>(code)];
    EXPECT_TRUE(seen.insert(c).second)
        << "code " << code << " repeats U+" << std::hex << static_cast<unsigned>(c);
    // wcwidth gives -1 for unprintable, 0 for combining and 2 for wide characters, so 1 rules out
    // all three.
    EXPECT_EQ(wcwidth(static_cast<wchar_t>(c)), 1)
        << "code " << code << " U+" << std::hex << static_cast<unsigned>(c);
  }
  // The old locale must be back in place before the free: freeing one that the thread still uses
  // is undefined.
  uselocale(before);
  freelocale(utf8);
}

// Against the code page as published, range by range.
TEST(Cp866Test, TableMatchesTheCodePage) {
  for (std::size_t i = 0; i < 32; ++i)
    EXPECT_EQ(kCp866ToUnicode[0x80 + i], 0x410u + i) << i;  // А..Я
  for (std::size_t i = 0; i < 16; ++i) {
    // The small letters are split around the 48 graphics codes: 0xAF is U+043F, and the next
    // letter, U+0440, is at 0xE0.
    EXPECT_EQ(kCp866ToUnicode[0xA0 + i], 0x430u + i) << i;  // а..п
    EXPECT_EQ(kCp866ToUnicode[0xE0 + i], 0x440u + i) << i;  // р..я
  }
  for (std::size_t c = 0x20; c < 0x7F; ++c) EXPECT_EQ(kCp866ToUnicode[c], static_cast<char32_t>(c));

  // Code 0 maps to U+2007, not U+0000, which is why the reverse lookup of U+0000 below expects no
  // code.
  const char32_t controls[32] = {0x2007, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
  for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(kCp866ToUnicode[i], controls[i]) << i;
  EXPECT_EQ(kCp866ToUnicode[0x7F], 0x2302u);

  const char32_t graphics[48] = {0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
                                 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
                                 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
                                 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
                                 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
                                 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580};
  for (std::size_t i = 0; i < 48; ++i)
    EXPECT_EQ(kCp866ToUnicode[0xB0 + i], graphics[i]) << std::hex << 0xB0 + i;

  const char32_t last[16] = {0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
                             0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0};
  for (std::size_t i = 0; i < 16; ++i)
    EXPECT_EQ(kCp866ToUnicode[0xF0 + i], last[i]) << std::hex << 0xF0 + i;
}

TEST(Cp866Test, ReverseLookupsInvertTheTable) {
  for (int code = 0; code < 256; ++code) {
    const char32_t c = kCp866ToUnicode[static_cast<std::size_t>(code)];
    EXPECT_EQ(cp866FromUnicode(c), code) << code;
    EXPECT_EQ(unicodeToCp866(c), code) << code;
  }
  // U+0085 shows that a value below 256 is not passed through as a code: 0x85 stands for U+0415.
  for (const char32_t c : {U'€', U'ä', U'\u0000', U'\u0085', U'\U0001F600', U'\uFFFD'}) {
    EXPECT_EQ(cp866FromUnicode(c), std::nullopt) << std::hex << static_cast<int>(c);
    EXPECT_EQ(unicodeToCp866(c), std::nullopt) << std::hex << static_cast<int>(c);
  }
}

TEST(Cp866Test, LiteralGivesCp866BytesAtCompileTime) {
  static constexpr auto kMain = "Основная"_cp;
  // Eight letters take 16 bytes in UTF-8 but one code each here; the first, U+041E, is 0x80 +
  // (0x41E - 0x410) = 0x8E.
  static_assert(kMain.view().size() == 8);
  EXPECT_EQ(kMain.str(), "\x8E\xE1\xAD\xAE\xA2\xAD\xA0\xEF");
  EXPECT_EQ(("░▒▓│┤"_cp).str(), "\xB0\xB1\xB2\xB3\xB4");
  EXPECT_EQ(("Ёё №"_cp).str(), "\xF0\xF1 \xFC");
  EXPECT_EQ(("ASCII 1-2"_cp).str(), "ASCII 1-2");
  EXPECT_EQ((""_cp).str(), "");
}

TEST(Cp866Test, Utf8RoundTripOfEveryByte) {
  std::string all;
  // The string starts with a zero byte, so both conversions must go by length and not stop at a
  // terminator.
  for (int code = 0; code < 256; ++code) all += static_cast<char>(code);
  EXPECT_EQ(utf8ToCp866(cp866ToUtf8(all)), all);
  EXPECT_EQ(cp866ToUtf8("\x8E\xE1\xAD\xAE\xA2\xAD\xA0\xEF"), "Основная");
}

TEST(Cp866Test, Utf8ToCp866DropsWhatHasNoCode) {
  struct Case {
    const char* utf8;
    const char* cp866;
  };
  // Dropping must not disturb the neighbours: in the second case U+0416 and U+0436 still give 0x86
  // and 0xA6.
  const Case cases[] = {
      {"a€b", "ab"},         // no CP866 code
      {"Жä😀ж", "\x86\xA6"},  // two and four byte characters without a code
      {"x\x80y", "xy"},      // a stray continuation byte
      {"x\xC3", "x"},        // a sequence cut at the end
      {"\xE2\x96", ""},      // a three-byte sequence cut short
      {"░ ok", "\xB0 ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8ToCp866(c.utf8), c.cp866) << c.utf8;
}

}  // namespace
}  // namespace garland
