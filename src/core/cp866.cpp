/*
 * Converts text between CP866 and UTF-8 through kCp866ToUnicode. Towards UTF-8 a byte indexes the
 * table and appendUtf8 encodes the result; the other way utf8ToCp866 decodes code points and
 * cp866FromUnicode looks them up in a reversed map. Characters outside the table vanish from the
 * CP866 text.
 */
#include "core/cp866.h"

#include <unordered_map>

namespace garland {

std::optional<std::uint8_t> cp866FromUnicode(char32_t c) {
  static const std::unordered_map<char32_t, std::uint8_t> reverse = [] {
    std::unordered_map<char32_t, std::uint8_t> m;
    for (std::size_t i = 0; i < kCp866ToUnicode.size(); ++i) {
      m.emplace(kCp866ToUnicode[i], static_cast<std::uint8_t>(i));
    }
    return m;
  }();
  // Control codes such as U+000A are not table values, so they yield nullopt.
  if (c >= 0x20 && c <= 0x7E) return static_cast<std::uint8_t>(c);
  const auto it = reverse.find(c);
  if (it == reverse.end()) return std::nullopt;
  return it->second;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string cp866ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  // The unsigned cast keeps bytes from 0x80 up from becoming negative indexes where char is
  // signed.
  for (const char b : bytes) appendUtf8(out, kCp866ToUnicode[static_cast<unsigned char>(b)]);
  return out;
}

std::string utf8ToCp866(std::string_view utf8) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    int extra = b0 < 0x80 ? 0 : b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= utf8.size()) {
      ++i;  // a stray continuation byte or a cut sequence
      continue;
    }
    // The mask strips the length bits: 0xD0 0x90 gives 0x10, then 0x10 << 6 | 0x10 = 0x410, which
    // is code 0x80.
    char32_t c = extra == 0 ? b0 : (b0 & (0x3Fu >> extra));
    for (int k = 1; k <= extra; ++k)
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
    i += static_cast<std::size_t>(extra) + 1;
    if (const auto code = cp866FromUnicode(c)) out += static_cast<char>(*code);
  }
  return out;
}

}  // namespace garland
