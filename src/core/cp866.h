// The code page of the screen and the data files: the one table from CP866
// bytes to Unicode (including the text-mode glyphs of the control codes),
// its reverse, and the literal suffix _cp that turns the system's Russian
// texts, written in UTF-8 in the source, into CP866 bytes at compile time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace garland {

// clang-format off
inline constexpr std::array<char32_t, 256> kCp866ToUnicode = {
    // 0x00-0x1F: the text-mode glyphs of the control codes (0 shows blank).
    0x2007, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    // 0x20-0x7E: ASCII; 0x7F the house glyph.
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x2302,
    // 0x80-0xAF: А..Я, а..п
    0x410, 0x411, 0x412, 0x413, 0x414, 0x415, 0x416, 0x417, 0x418, 0x419, 0x41A, 0x41B, 0x41C, 0x41D, 0x41E, 0x41F,
    0x420, 0x421, 0x422, 0x423, 0x424, 0x425, 0x426, 0x427, 0x428, 0x429, 0x42A, 0x42B, 0x42C, 0x42D, 0x42E, 0x42F,
    0x430, 0x431, 0x432, 0x433, 0x434, 0x435, 0x436, 0x437, 0x438, 0x439, 0x43A, 0x43B, 0x43C, 0x43D, 0x43E, 0x43F,
    // 0xB0-0xDF: shades, box drawing and blocks
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0-0xEF: р..я
    0x440, 0x441, 0x442, 0x443, 0x444, 0x445, 0x446, 0x447, 0x448, 0x449, 0x44A, 0x44B, 0x44C, 0x44D, 0x44E, 0x44F,
    // 0xF0-0xFF
    0x401, 0x451, 0x404, 0x454, 0x407, 0x457, 0x40E, 0x45E, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};
// clang-format on

// The CP866 code of a Unicode character, if it has one.
constexpr std::optional<std::uint8_t> unicodeToCp866(char32_t c) {
  if (c >= 0x20 && c <= 0x7E) return static_cast<std::uint8_t>(c);
  for (std::size_t i = 0; i < kCp866ToUnicode.size(); ++i) {
    if (kCp866ToUnicode[i] == c) return static_cast<std::uint8_t>(i);
  }
  return std::nullopt;
}

// Fast reverse lookup for typed characters (a table built once).
std::optional<std::uint8_t> cp866FromUnicode(char32_t c);

// UTF-8 text of CP866 bytes (for dumps and messages).
std::string cp866ToUtf8(std::string_view bytes);
// CP866 bytes of a UTF-8 text; characters without a CP866 code are dropped.
std::string utf8ToCp866(std::string_view utf8);
// Appends the UTF-8 encoding of one character.
void appendUtf8(std::string& out, char32_t c);

namespace detail {

template <std::size_t N>
struct Utf8Literal {
  char bytes[N]{};
  consteval Utf8Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = s[i];
  }
  // Number of characters (code points), without the terminating zero.
  consteval std::size_t characters() const {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < N; ++i) {
      if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) ++n;
    }
    return n;
  }
};

template <std::size_t M>
struct Cp866Literal {
  char bytes[M + 1]{};
  constexpr operator std::string_view() const { return std::string_view(bytes, M); }
  constexpr std::string_view view() const { return std::string_view(bytes, M); }
  std::string str() const { return std::string(bytes, bytes + M); }
};

// constexpr, not consteval: clang 14 refuses a nested immediate call that
// updates a local of the calling consteval function through a reference.
constexpr char32_t decodeUtf8(const char* s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra = (b0 >= 0xF0) ? 3 : (b0 >= 0xE0) ? 2 : 1;
  char32_t c = b0 & (0x3F >> extra);
  ++i;
  for (int k = 0; k < extra; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  return c;
}

template <Utf8Literal S>
consteval auto convertToCp866() {
  constexpr std::size_t M = S.characters();
  Cp866Literal<M> out{};
  std::size_t i = 0;
  for (std::size_t k = 0; k < M; ++k) {
    const char32_t c = decodeUtf8(S.bytes, i);
    const auto code = unicodeToCp866(c);
    if (!code) throw "character without a CP866 code";
    out.bytes[k] = static_cast<char>(*code);
  }
  return out;
}

// One converted text per literal, in static storage.
template <Utf8Literal S>
inline constexpr auto kCp866Text = convertToCp866<S>();

}  // namespace detail

// "Основная"_cp: the CP866 bytes of a UTF-8 literal, converted at compile
// time and kept in static storage, so that a std::string_view of it never
// dangles. A character without a CP866 code does not compile.
template <detail::Utf8Literal S>
constexpr const auto& operator""_cp() {
  return detail::kCp866Text<S>;
}

}  // namespace garland
