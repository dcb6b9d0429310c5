/*
 * Gives the benchmarks a scripted terminal, a scratch directory of data files and a generated show
 * text. BenchSystem writes the files, builds the program over them and then loads them, so timing
 * starts from a ready system. Typed keys are served before the countdown to SPACE moves.
 */
#include "bench_platform.h"

#include <stdlib.h>

#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

namespace garland::bench {

void BenchTerminal::present(const ScreenGrid& grid) {
  ++presents;
  const std::size_t cells = static_cast<std::size_t>(grid.rows()) * ScreenGrid::kColumns;
  if (front_.size() != cells) front_.assign(cells, Cell{0, 0});
  std::size_t i = 0;
  for (int r = 1; r <= grid.rows(); ++r) {
    for (int c = 1; c <= ScreenGrid::kColumns; ++c, ++i) {
      const Cell& cell = grid.at(r, c);
      if (front_[i] == cell) continue;
      front_[i] = cell;
      ++changedCells;
    }
  }
}

std::optional<KeyCode> BenchTerminal::readKey() {
  if (!keys_.empty()) {
    const KeyCode key = keys_.front();
    keys_.pop_front();
    return key;
  }
  // Negative means no SPACE is due. After spaceAfter(2), two empty polls return nothing, the third
  // returns SPACE and the count drops to -1, so it comes once.
  if (pollsLeft_ < 0) return std::nullopt;
  if (pollsLeft_ > 0) {
    --pollsLeft_;
    return std::nullopt;
  }
  pollsLeft_ = -1;
  return KeyCode::character(' ');
}

void BenchTerminal::type(std::string_view text) {
  for (const char c : text) keys_.push_back(KeyCode::character(static_cast<std::uint8_t>(c)));
}

namespace {

void writeFile(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

DataDirectory::DataDirectory(std::string_view show, std::string_view settings) {
  std::string pattern = (std::filesystem::temp_directory_path() / "garland-bench-XXXXXX").string();
  // mkdtemp replaces the X's in place, hence the writable string.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  writeFile(path_ / "data_1.qz4", std::string(show) + "\r\n");
  writeFile(path_ / "speed.qz4", std::string(settings) + "\r\n");
  std::filesystem::copy_file(std::filesystem::path(GARLAND_DEMO_DIR) / "times.qz4",
                             path_ / "times.qz4");
}

DataDirectory::~DataDirectory() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string largeShow(std::size_t bytes) {
  std::string show = "2001";
  // The fixed seed makes equal sizes give equal shows on every run.
  std::mt19937 random(42);
  while (show.size() < bytes) show += (random() & 1) != 0 ? '1' : '0';
  show.resize(bytes);
  return show;
}

// data is declared before system, so the directory is filled before its path is used and outlives
// system.
BenchSystem::BenchSystem(std::string_view show, std::string_view settings)
    : data(show, settings),
      system(Platform{terminal, port, sound, wallClock, timer, keyboard}, data.path()) {
  system.screen.setTextMode(25);
  system.screen.clearScreen();
  system.table.rebuild();
  system.settings.load();
  system.times.load();
}

}  // namespace garland::bench
