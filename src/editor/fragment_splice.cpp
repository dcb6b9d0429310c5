#include "editor/fragment_splice.h"

#include <algorithm>

#include "core/whole_number.h"

namespace garland {

namespace {

// A cut position round(x), held between 0 and the length of the text.
std::size_t cutAt(std::string_view text, double x) {
  const long long position = roundHalfEven(x);
  if (position <= 0) return 0;
  return std::min(static_cast<std::size_t>(position), text.size());
}

}  // namespace

std::string_view fragmentAt(std::string_view text, double n) {
  // Character round(4N + 1) counted from 1 is offset round(4N + 1) - 1.
  const long long start = roundHalfEven(4.0 * n + 1.0) - 1;
  const std::size_t from = start <= 0 ? 0 : std::min(static_cast<std::size_t>(start), text.size());
  return text.substr(from, 4);
}

void replaceFragmentIn(std::string& text, double n, std::string_view replacement) {
  const std::size_t head = cutAt(text, 4.0 * n);
  const std::size_t tail = std::min(head + 4, text.size());
  text.replace(head, tail - head, replacement);
}

void insertAfterFragmentIn(std::string& text, double n, std::string_view content) {
  text.insert(cutAt(text, 4.0 * n + 4.0), content);
}

void removeFragmentIn(std::string& text, double n) {
  replaceFragmentIn(text, n, {});
}

}  // namespace garland
