// Number output of the console: the free form under the fit rule and the
// digit fields written character by character.
#include <cstdint>
#include <string>

#include "console/console.h"
#include "core/number_text.h"

namespace garland {

void Console::printNumber(float value) {
  print(formatNumber(value) + ' ');
}

void Console::printNumber(double value) {
  print(formatNumber(value) + ' ');
}

void Console::printNumberLine(float value) {
  printNumber(value);
  lineEnd();
}

void Console::printNumberLine(double value) {
  printNumber(value);
  lineEnd();
}

void Console::printField(std::string_view mask, double value) {
  for (const char c : formatField(mask, value)) putChar(static_cast<std::uint8_t>(c));
}

void Console::printFieldLine(std::string_view mask, double value) {
  printField(mask, value);
  lineEnd();
}

}  // namespace garland
