#include "files/item_reader.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "core/fatal_error.h"
#include "core/number_text.h"

namespace garland {

namespace {

constexpr char kSpace = ' ';
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kQuote = '"';
constexpr char kComma = ',';
constexpr char kEndOfFile = 26;  // Ctrl-Z
// The bytes are searched a block at a time, small enough to stay in the
// nearest cache while it is searched for each byte in turn.
constexpr std::size_t kBlock = std::size_t{16} * 1024;

std::string_view cutAtEndOfFile(std::string_view bytes) {
  const auto end = bytes.find(kEndOfFile);
  return end == std::string_view::npos ? bytes : bytes.substr(0, end);
}

// Leading spaces, tabs and line feeds and trailing spaces go.
void trimItem(std::string& item) {
  const auto first = item.find_first_not_of(" \t\n");
  if (first == std::string::npos) {
    item.clear();
    return;
  }
  const auto last = item.find_last_not_of(kSpace);
  // In place: a large show is never copied for this.
  item.erase(last + 1);
  item.erase(0, first);
}

}  // namespace

ItemReader::ItemReader(std::string_view bytes, std::filesystem::path file)
    : bytes_(cutAtEndOfFile(bytes)), file_(std::move(file)) {}

void ItemReader::Survey::note(std::string_view piece, std::size_t at) {
  if (at != covered_) whole_ = false;
  covered_ = at + piece.size();
  static constexpr std::array<char, kSpecials> kBytes{kQuote, kComma, kCr, kLf};
  // A block at a time, searched for every byte while it is in the nearest
  // cache; nothing after a Ctrl-Z counts.
  for (std::size_t from = 0; whole_ && endOfFile_ == kNone && from < piece.size(); from += kBlock) {
    std::string_view block = piece.substr(from, kBlock);
    if (const auto z = block.find(kEndOfFile); z != std::string_view::npos) {
      endOfFile_ = at + from + z;
      block = block.substr(0, z);
    }
    for (std::size_t k = 0; k < kSpecials; ++k) {
      if (first_[k] != kNone) continue;
      if (const auto hit = block.find(kBytes[k]); hit != std::string_view::npos) {
        first_[k] = at + from + hit;
      }
    }
  }
}

std::size_t ItemReader::nextOf(Special which, std::size_t from, std::size_t limit) {
  static constexpr std::array<char, kSpecials> kBytes{kQuote, kComma, kCr, kLf};
  Sought& s = sought_[which];
  if (s.clear < from) s = {from, false};
  if (!s.found && s.clear < limit) {
    const auto hit = bytes_.substr(s.clear, limit - s.clear).find(kBytes[which]);
    if (hit == std::string_view::npos) {
      s.clear = limit;
    } else {
      s = {s.clear + hit, true};
    }
  }
  return std::min(s.clear, limit);
}

template <std::size_t N>
std::size_t ItemReader::nextOfAny(const Special (&which)[N], std::size_t from) {
  for (std::size_t block = from;;) {
    const std::size_t limit = std::min(bytes_.size() - block, kBlock) + block;
    std::size_t end = limit;
    for (const Special one : which) end = nextOf(one, from, end);
    if (end < limit || limit == bytes_.size()) return end;
    block = limit;
  }
}

template <class Put>
bool ItemReader::scanText(Put put) {
  while (pos_ < bytes_.size() && bytes_[pos_] == kSpace) ++pos_;
  if (pos_ >= bytes_.size()) raiseFatal(message::kInputPastEnd, file_);

  if (bytes_[pos_] == kQuote) {
    ++pos_;
    // Runs up to the closing quote; a line feed right after a carriage
    // return is text, a lone one is dropped, and a carriage return right
    // after it.
    for (;;) {
      const std::size_t end = nextOfAny({kQuoteAt, kLfAt}, pos_);
      const bool lineFeed = end < bytes_.size() && bytes_[end] == kLf;
      // Looked at before `put`: the opening quote is never put, so a put
      // never reaches the character before the line feed.
      const bool keptLineFeed = lineFeed && bytes_[end - 1] == kCr;
      put(bytes_.substr(pos_, end - pos_ + (keptLineFeed ? 1 : 0)));
      pos_ = end;
      if (!lineFeed) break;
      ++pos_;
      if (!keptLineFeed && pos_ < bytes_.size() && bytes_[pos_] == kCr) ++pos_;
    }
    if (pos_ < bytes_.size()) ++pos_;  // the closing quote
    while (pos_ < bytes_.size() && bytes_[pos_] == kSpace) ++pos_;
    if (pos_ < bytes_.size() && bytes_[pos_] == kComma) {
      ++pos_;
    } else if (pos_ + 1 < bytes_.size() && bytes_[pos_] == kCr && bytes_[pos_ + 1] == kLf) {
      pos_ += 2;
    }
    return false;
  }

  for (;;) {
    const std::size_t end = nextOfAny({kCommaAt, kCrAt, kLfAt}, pos_);
    put(bytes_.substr(pos_, end - pos_));
    pos_ = end;
    if (pos_ >= bytes_.size()) break;
    const char c = bytes_[pos_++];
    if (c == kComma) break;
    if (c == kCr) {
      if (pos_ < bytes_.size() && bytes_[pos_] == kLf) ++pos_;
      break;
    }
    // Here a line feed never follows a carriage return (that one would have
    // ended the item): it is no line end and is dropped, and so is a
    // carriage return right after it.
    if (pos_ < bytes_.size() && bytes_[pos_] == kCr) ++pos_;
  }
  return true;
}

std::string ItemReader::readText() {
  std::string item;
  // An item never outgrows the rest of the file.
  item.reserve(bytes_.size() - std::min(pos_, bytes_.size()));
  if (scanText([&](std::string_view run) { item += run; })) trimItem(item);
  return item;
}

std::string ItemReader::firstText(std::string bytes, std::filesystem::path file) {
  ItemReader reader(bytes, std::move(file));
  return reader.formFirstText(bytes);
}

std::string ItemReader::formFirstText(std::string& bytes) {
  // Each character read puts at most one into the item, so the item is
  // written over what has been read already, never over what is still to
  // read. A run that is already in its place (nothing dropped before it,
  // as in a show of plain digits) is not moved at all.
  std::size_t length = 0;
  const bool trim = scanText([&](std::string_view run) {
    char* to = bytes.data() + length;
    if (to != run.data()) std::memmove(to, run.data(), run.size());
    length += run.size();
  });
  bytes.resize(length);
  if (trim) trimItem(bytes);
  return std::move(bytes);
}

std::string ItemReader::firstText(std::string bytes, const Survey& survey,
                                  std::filesystem::path file) {
  if (!survey.whole_ || survey.covered_ != bytes.size()) {
    return firstText(std::move(bytes), std::move(file));
  }
  const std::size_t end = std::min(survey.endOfFile_, bytes.size());
  ItemReader reader(std::string_view(bytes).substr(0, end), std::move(file));
  for (std::size_t k = 0; k < kSpecials; ++k) {
    const std::size_t first = survey.first_[k];
    reader.sought_[k] = first < end ? Sought{first, true} : Sought{end, false};
  }
  return reader.formFirstText(bytes);
}

float ItemReader::readNumber() {
  while (pos_ < bytes_.size() && bytes_[pos_] == kSpace) ++pos_;
  if (pos_ >= bytes_.size()) raiseFatal(message::kInputPastEnd, file_);

  // A lone line feed, and a carriage return right after it, stay in the item:
  // numberValue skips them like blanks.
  const std::size_t start = pos_;
  while (pos_ < bytes_.size()) {
    const char c = bytes_[pos_];
    if (c == kComma || c == kSpace) break;
    if (c == kCr && !(pos_ > start && bytes_[pos_ - 1] == kLf)) break;
    ++pos_;
  }
  const std::string_view item = bytes_.substr(start, pos_ - start);

  while (pos_ < bytes_.size() && bytes_[pos_] == kSpace) ++pos_;
  if (pos_ < bytes_.size() && bytes_[pos_] == kComma) {
    ++pos_;
  } else if (pos_ < bytes_.size() && bytes_[pos_] == kCr) {
    ++pos_;
    if (pos_ < bytes_.size() && bytes_[pos_] == kLf) ++pos_;
  }
  return static_cast<float>(numberValue(item));
}

}  // namespace garland
