// Number output of the screen: the free form under the fit rule and the
// digit fields written character by character.
#include <cstdint>
#include <string>

#include "console/screen.h"
#include "core/number_text.h"

namespace garland {

void Screen::printNumber(float value) {
  print(formatNumber(value) + ' ');
}

void Screen::printNumber(double value) {
  print(formatNumber(value) + ' ');
}

void Screen::printNumberLine(float value) {
  printNumber(value);
  lineEnd();
}

void Screen::printNumberLine(double value) {
  printNumber(value);
  lineEnd();
}

void Screen::printField(std::string_view mask, double value) {
  for (const char c : formatField(mask, value)) putChar(static_cast<std::uint8_t>(c));
}

void Screen::printFieldLine(std::string_view mask, double value) {
  printField(mask, value);
  lineEnd();
}

}  // namespace garland
