// The acceptance rules of line input: whether a typed line holds a text or
// a number, and which.
#include "console/line_acceptance.h"

#include <algorithm>
#include <cmath>

#include "core/number_text.h"

namespace garland {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool onlyBlanks(std::string_view text) {
  return std::ranges::all_of(text, isBlank);
}

}  // namespace

std::optional<std::string> acceptText(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n')) ++i;
  const std::string_view rest = line.substr(i);
  if (!rest.empty() && rest.front() == '"') {
    const std::size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) return std::string(rest.substr(1));
    if (!onlyBlanks(rest.substr(close + 1))) return std::nullopt;
    return std::string(rest.substr(1, close - 1));
  }
  if (rest.find(',') != std::string_view::npos) return std::nullopt;
  const std::size_t last = rest.find_last_not_of(' ');
  return std::string(last == std::string_view::npos ? std::string_view{}
                                                    : rest.substr(0, last + 1));
}

NumberAcceptance acceptNumber(std::string_view line) {
  NumberAcceptance result;
  if (!onlyBlanks(line.substr(numberExtent(line)))) return result;  // refused
  const double value = numberValue(line);
  // Values from half a unit of the last place above the largest single
  // precision number on would round to infinity.
  const double limit = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
  if (!(std::fabs(value) < limit)) {
    result.status = NumberAcceptance::Status::kOverflow;
    return result;
  }
  result.status = NumberAcceptance::Status::kAccepted;
  result.value = static_cast<float>(value);
  return result;
}

}  // namespace garland
