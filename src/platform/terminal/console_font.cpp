/*
 * Adapts the CP866 glyph table to a Linux console. One function reads the loaded font's Unicode
 * map from the kernel; the other starts from the plain Unicode glyphs and replaces the few the
 * console needs differently. An empty map is valid input and yields question marks for the two
 * looked-up codes.
 */
#include "platform/terminal/console_font.h"

#include <linux/kd.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>

#include "core/cp866.h"

namespace garland {

namespace {

// The console's direct font access: U+F000 plus a position of a font of up to 512 glyphs.
constexpr char32_t kDirectFont = 0xF000;
constexpr int kMostGlyphs = 512;

std::string utf8(char32_t c) {
  std::string out;
  appendUtf8(out, c);
  return out;
}

}  // namespace

GlyphTable consoleGlyphs(const std::vector<FontMapEntry>& map) {
  GlyphTable t = unicodeGlyphs();
  t[0x00] = " ";
  t[0x10] = utf8(U'\u25B6');  // ▶ for ►
  t[0x11] = utf8(U'\u25C0');  // ◀ for ◄
  for (const std::uint8_t code : {std::uint8_t{0x0B}, std::uint8_t{0x0C}}) {
    const char32_t wanted = kCp866ToUnicode[code];
    const auto entry = std::find_if(map.begin(), map.end(), [&](const FontMapEntry& e) {
      // The range check keeps the result within U+F000 to U+F1FF; position 11, for example,
      // becomes U+F00B.
      return e.unicode == wanted && e.position >= 0 && e.position < kMostGlyphs;
    });
    t[code] = entry != map.end() ? utf8(kDirectFont + static_cast<char32_t>(entry->position)) : "?";
  }
  return t;
}

std::vector<FontMapEntry> consoleFontMap(int fd) {
  // GIO_UNIMAP answers ENOMEM with the number of entries it has.
  std::vector<unipair> pairs(1024);
  unimapdesc desc{};
  bool read = false;
  for (int attempt = 0; attempt < 3 && !read; ++attempt) {
    desc.entry_ct = static_cast<unsigned short>(pairs.size());
    desc.entries = pairs.data();
    read = ::ioctl(fd, GIO_UNIMAP, &desc) == 0;
    // Another try makes sense only if the kernel reports more entries than fit: with 1500
    // reported, the buffer grows from 1024 and the next pass has room.
    if (!read && (errno != ENOMEM || desc.entry_ct <= pairs.size())) return {};
    if (!read) pairs.resize(desc.entry_ct);
  }
  if (!read || desc.entry_ct > pairs.size()) return {};
  std::vector<FontMapEntry> map;
  map.reserve(desc.entry_ct);
  for (std::size_t i = 0; i < desc.entry_ct; ++i)
    map.push_back({pairs[i].unicode, pairs[i].fontpos});
  return map;
}

}  // namespace garland
