// lastCharacters: the tail of a text, as the delay digits of a fragment and
// the speed part of the settings line are read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace garland {

// The last `count` characters of `text`, all of it when it is shorter.
constexpr std::string_view lastCharacters(std::string_view text, std::size_t count) {
  return text.substr(text.size() - std::min(text.size(), count));
}

}  // namespace garland
