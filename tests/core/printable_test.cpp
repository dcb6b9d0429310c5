// Names and arguments on standard error: one line of text, whatever they hold.
#include "core/printable.h"

#include <gtest/gtest.h>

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

// A name that reads as another: "evil\u202Etxt.exe" shows as "evilexe.txt".
TEST(Printable, CharactersThatTurnOrBreakTheLineAreEscaped) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"evil\xE2\x80\xAEtxt.exe", R"(evil\xE2\x80\xAEtxt.exe)"},  // U+202E RLO
      {"\xE2\x80\xAA", R"(\xE2\x80\xAA)"},                        // U+202A LRE
      {"\xE2\x80\xAD", R"(\xE2\x80\xAD)"},                        // U+202D LRO
      {"\xE2\x81\xA6", R"(\xE2\x81\xA6)"},                        // U+2066 LRI
      {"\xE2\x81\xA9", R"(\xE2\x81\xA9)"},                        // U+2069 PDI
      {"\xE2\x80\x8E", R"(\xE2\x80\x8E)"},                        // U+200E LRM
      {"\xE2\x80\x8F", R"(\xE2\x80\x8F)"},                        // U+200F RLM
      {"\xD8\x9C", R"(\xD8\x9C)"},                                // U+061C ALM
      {"\xEF\xBB\xBF", R"(\xEF\xBB\xBF)"},                        // U+FEFF
      {"a\xE2\x80\xA8"
       "b",
       R"(a\xE2\x80\xA8b)"},                // U+2028 line separator
      {"\xE2\x80\xA9", R"(\xE2\x80\xA9)"},  // U+2029
      // Their neighbours are text.
      {"\xE2\x80\x8D", "\xE2\x80\x8D"},  // U+200D, the joiner of emoji
      {"\xE2\x80\xA7", "\xE2\x80\xA7"},  // U+2027 hyphenation point
      {"\xE2\x80\xAF", "\xE2\x80\xAF"},  // U+202F narrow no-break space
      {"\xE2\x81\xA5", "\xE2\x81\xA5"},  // U+2065, unassigned
      {"\xE2\x81\xAA", "\xE2\x81\xAA"},  // U+206A
      {"\xD8\x9B", "\xD8\x9B"},          // U+061B Arabic semicolon
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(printable(in), out) << out;
}

}  // namespace
}  // namespace garland
