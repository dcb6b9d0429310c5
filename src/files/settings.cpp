/*
 * Reads and rewrites a one-line settings text whose first character is the port digit and whose
 * last three are the speed. Loading fills the public fields, while each save rereads the file,
 * carries the other part over and leaves the fields untouched.
 */
#include "files/settings.h"

#include <cmath>
#include <string>
#include <utility>

#include "core/last_characters.h"
#include "core/number_text.h"
#include "core/port_table.h"
#include "files/data_file.h"
#include "files/item_reader.h"

namespace garland {

namespace {

// The settings text as the file holds it right now.
std::string readSettingsText(const std::filesystem::path& file) {
  // The bytes are a temporary that lasts until this full expression ends, so the reader can still
  // use them.
  return ItemReader(DataFile::readAll(file), file).readText();
}

// The speed text of a settings line: its last three characters.
std::string_view speedPart(std::string_view text) {
  return lastCharacters(text, 3);
}

}  // namespace

Settings::Settings(const std::filesystem::path& directory, std::filesystem::path journals,
                   ShowLock* lock)
    : file_(directory / kFileName), journals_(std::move(journals)), lock_(lock) {}

void Settings::setSpeed(float value) {
  speed = value;
  // Speed 100 gives 33.33, so 33; speeds from 0 to just under 3 give 0.
  delayMultiplier = std::floor(value / 3.0f);
}

void Settings::load() {
  const std::string text = readSettingsText(file_);
  if (!text.empty()) {
    // A first character that yields no port leaves the earlier choice in place.
    if (const std::optional<PortIndex> chosen = PortIndex::ofDigit(text.front())) port = chosen;
  }
  setSpeed(static_cast<float>(numberValue(speedPart(text))));
}

void Settings::saveSpeed(std::string_view speedText) {
  const std::string current = readSettingsText(file_);
  // Calling front() needs a non-empty string, so an empty text contributes no digit.
  std::string text = current.empty() ? std::string() : std::string(1, current.front());
  text += speedText;
  DataFile::writeLine(file_, text, journals_, lock_);
}

void Settings::savePort(char digit) {
  const std::string current = readSettingsText(file_);
  std::string text(1, digit);
  text += speedPart(current);
  DataFile::writeLine(file_, text, journals_, lock_);
}

}  // namespace garland
