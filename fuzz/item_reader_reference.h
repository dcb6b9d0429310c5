// The item rules of the data files read the plain way: one character at a
// time, each tested against every terminator. The fuzzer holds the reader,
// which moves whole runs of plain text, to exactly these results.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/number_text.h"

namespace fuzz {

class ReferenceItemReader {
 public:
  explicit ReferenceItemReader(std::string_view bytes)
      : bytes_(bytes.substr(0, std::min(bytes.find('\x1a'), bytes.size()))) {}

  // The next text item; none when the bytes have run out.
  std::optional<std::string> readText() {
    skipSpaces();
    if (pos_ >= bytes_.size()) return std::nullopt;
    std::string item;
    if (bytes_[pos_] == '"') {
      ++pos_;
      while (pos_ < bytes_.size() && bytes_[pos_] != '"') {
        const char c = bytes_[pos_++];
        if (c == '\n' && (pos_ < 2 || bytes_[pos_ - 2] != '\r')) {
          if (pos_ < bytes_.size() && bytes_[pos_] == '\r') ++pos_;
          continue;
        }
        item += c;
      }
      if (pos_ < bytes_.size()) ++pos_;
      skipSpaces();
      if (pos_ < bytes_.size() && bytes_[pos_] == ',') {
        ++pos_;
      } else if (pos_ + 1 < bytes_.size() && bytes_[pos_] == '\r' && bytes_[pos_ + 1] == '\n') {
        pos_ += 2;
      }
      return item;
    }
    while (pos_ < bytes_.size()) {
      const char c = bytes_[pos_++];
      if (c == ',') break;
      if (c == '\r') {
        if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
        break;
      }
      if (c == '\n') {
        if (pos_ < bytes_.size() && bytes_[pos_] == '\r') ++pos_;
        continue;
      }
      item += c;
    }
    const auto first = item.find_first_not_of(" \t\n");
    if (first == std::string::npos) return std::string();
    item.erase(item.find_last_not_of(' ') + 1);
    return item.substr(first);
  }

  // The next number item; none when the bytes have run out.
  std::optional<float> readNumber() {
    skipSpaces();
    if (pos_ >= bytes_.size()) return std::nullopt;
    const std::size_t start = pos_;
    while (pos_ < bytes_.size()) {
      const char c = bytes_[pos_];
      if (c == ',' || c == ' ') break;
      if (c == '\r' && !(pos_ > start && bytes_[pos_ - 1] == '\n')) break;
      ++pos_;
    }
    const std::string_view item = bytes_.substr(start, pos_ - start);
    skipSpaces();
    if (pos_ < bytes_.size() && bytes_[pos_] == ',') {
      ++pos_;
    } else if (pos_ < bytes_.size() && bytes_[pos_] == '\r') {
      ++pos_;
      if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
    }
    return static_cast<float>(garland::numberValue(item));
  }

  std::size_t position() const { return pos_; }

 private:
  void skipSpaces() {
    while (pos_ < bytes_.size() && bytes_[pos_] == ' ') ++pos_;
  }

  std::string_view bytes_;
  std::size_t pos_ = 0;
};

}  // namespace fuzz
