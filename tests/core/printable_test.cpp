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

}  // namespace
}  // namespace garland
