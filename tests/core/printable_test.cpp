// Names and arguments on standard error: one line of text, whatever they hold.
#include "core/printable.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace garland {
namespace {

TEST(Printable, ControlBytesAndWhatIsNotUtf8AreEscapedAndTextStays) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"show", "show"},
      {"/home/x/my show", "/home/x/my show"},
      {"\xD0\xB3\xD0\xB8\xD1\x80\xD0\xBB\xD1\x8F\xD0\xBD\xD0\xB4\xD0\xB0",  // "гирлянда"
       "\xD0\xB3\xD0\xB8\xD1\x80\xD0\xBB\xD1\x8F\xD0\xBD\xD0\xB4\xD0\xB0"},
      {"\x1B]0;PWNED\x07", "\\x1B]0;PWNED\\x07"},  // a title change
      {"\x1B[2J", "\\x1B[2J"},
      {"two\nlines\r", "two\\x0Alines\\x0D"},
      {"tab\there", "tab\\x09here"},
      {"del\x7F", "del\\x7F"},
      {"back\\slash", "back\\\\slash"},
      {"\xC2\x9B"
       "31m",
       "\\xC2\\x9B31m"},         // the C1 CSI in UTF-8
      {"\xC2\xA0", "\xC2\xA0"},  // U+00A0 is text
      {"\x9B"
       "31m",
       "\\x9B31m"},                                 // a lone C1 byte
      {"\xD0", "\\xD0"},                            // a sequence cut short
      {"\xC0\xAF", R"(\xC0\xAF)"},                  // overlong
      {"\xED\xA0\x80", R"(\xED\xA0\x80)"},          // a surrogate
      {"\xF4\x90\x80\x80", R"(\xF4\x90\x80\x80)"},  // past U+10FFFF
      {"\xF0\x9F\x8E\x84", "\xF0\x9F\x8E\x84"},     // a four-byte character
      {std::string_view("nul\0byte", 8), "nul\\x00byte"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(printable(in), out) << out;
}

// The UTF-8 of the code point `c` (three bytes at most here).
std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (c & 0x3F));
  return out;
}

// Its bytes as printable writes an escaped character.
std::string escaped(char32_t c) {
  std::string out;
  for (const char byte : utf8(c)) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    const auto b = static_cast<unsigned char>(byte);
    out += "\\x";
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

// A name that reads as another: "evil", U+202E, "txt.exe" shows as
// "evilexe.txt". The characters are made here, not written into the
// source, where they would turn the source's own lines as well.
TEST(Printable, CharactersThatTurnOrBreakTheLineAreEscaped) {
  EXPECT_EQ(printable("evil" + utf8(0x202E) + "txt.exe"), "evil\\xE2\\x80\\xAEtxt.exe");
  // The embeddings, overrides, isolates and marks, the Arabic letter mark,
  // the byte order mark and the line and paragraph separators.
  for (const char32_t c : std::initializer_list<char32_t>{0x202A, 0x202B, 0x202C, 0x202D, 0x202E,
                                                          0x2066, 0x2067, 0x2068, 0x2069, 0x200E,
                                                          0x200F, 0x061C, 0xFEFF, 0x2028, 0x2029}) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    EXPECT_EQ(printable("a" + utf8(c) + "b"), "a" + escaped(c) + "b");
  }
  // Their neighbours are text: the joiner of emoji, the hyphenation point,
  // the narrow no-break space, U+2065 and U+206A, the Arabic semicolon.
  for (const char32_t c :
       std::initializer_list<char32_t>{0x200D, 0x2027, 0x202F, 0x2065, 0x206A, 0x061B}) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    EXPECT_EQ(printable(utf8(c)), utf8(c));
  }
}

}  // namespace
}  // namespace garland
