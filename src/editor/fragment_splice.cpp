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

std::string join(std::string_view head, std::string_view middle, std::string_view tail) {
  std::string out;
  out.reserve(head.size() + middle.size() + tail.size());
  out.append(head).append(middle).append(tail);
  return out;
}

}  // namespace

std::string_view fragmentAt(std::string_view text, double n) {
  // Character round(4N + 1) counted from 1 is offset round(4N + 1) - 1.
  const long long start = roundHalfEven(4.0 * n + 1.0) - 1;
  const std::size_t from = start <= 0 ? 0 : std::min(static_cast<std::size_t>(start), text.size());
  return text.substr(from, 4);
}

std::string replaceFragment(std::string_view text, double n, std::string_view replacement) {
  const std::size_t head = cutAt(text, 4.0 * n);
  const std::size_t tail = std::min(head + 4, text.size());
  return join(text.substr(0, head), replacement, text.substr(tail));
}

std::string insertAfterFragment(std::string_view text, double n, std::string_view content) {
  const std::size_t head = cutAt(text, 4.0 * n + 4.0);
  return join(text.substr(0, head), content, text.substr(head));
}

std::string removeFragment(std::string_view text, double n) {
  return replaceFragment(text, n, {});
}

}  // namespace garland
