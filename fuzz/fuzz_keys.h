// Key scripts for the fuzz targets: turns fuzz bytes into key codes, and a
// check that aborts with a message (libFuzzer then keeps the input).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/key_code.h"

namespace garland::fuzz {

[[noreturn]] inline void fail(const char* target, const char* what) {
  std::fprintf(stderr, "%s: %s\n", target, what);
  std::abort();
}

// Byte 0 followed by another byte is the extended key with that scan code;
// every other byte is the character key of that code.
inline std::vector<KeyCode> rawKeys(std::string_view bytes) {
  std::vector<KeyCode> keys;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if (b == 0 && i + 1 < bytes.size()) {
      keys.push_back(KeyCode::extended(static_cast<std::uint8_t>(bytes[++i])));
    } else {
      keys.push_back(KeyCode::character(b));
    }
  }
  return keys;
}

}  // namespace garland::fuzz
