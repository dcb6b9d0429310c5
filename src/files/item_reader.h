// ItemReader: the pure reader of the data files' items, over bytes already
// in memory. A file holds text and number items separated by commas and
// line ends; a text item may be quoted, and a Ctrl-Z ends the file. The
// reader never touches the file system (DataFile reads the bytes), so the
// fuzzer and the tests drive it on plain strings.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace garland {

class ItemReader {
 public:
  class Survey;

  // `file`, where given, is named by the error of a missing item.
  explicit ItemReader(std::string_view bytes, std::filesystem::path file = {});

  // The next text item; "Input past end of file" when none is left.
  std::string readText();
  // The first text item of `bytes`, formed in `bytes` itself, so that a
  // show of any size is held only once.
  static std::string firstText(std::string bytes, std::filesystem::path file = {});
  // The same with the bytes surveyed as they were read: the reader starts
  // from what the survey found instead of searching the bytes again (a
  // survey that did not see every byte, in order, is not used).
  static std::string firstText(std::string bytes, const Survey& survey,
                               std::filesystem::path file = {});
  // The next number item (numberValue of its text, single precision).
  float readNumber();

  // Position in the bytes (for tests and fuzzing).
  std::size_t position() const { return pos_; }

 private:
  // The bytes that end a run of plain text: a quote, a comma, CR and LF.
  enum Special : std::size_t { kQuoteAt, kCommaAt, kCrAt, kLfAt, kSpecials };

  // Hands the next text item to `put` in runs of characters (string
  // views into the bytes, in order); true when its blanks are still to be
  // trimmed (an item without quotes).
  template <class Put>
  bool scanText(Put put);
  // The first text item formed over `bytes`, the bytes this reader views.
  std::string formFirstText(std::string& bytes);

  // The position of the first special byte `which` in [from, limit), or
  // `limit` when there is none. What a search found is kept until the
  // reading passes it, so that no stretch of the bytes is searched twice
  // for the same byte whatever the items.
  std::size_t nextOf(Special which, std::size_t from, std::size_t limit);
  // The position of the first of the special bytes `which` at or after
  // `from` (the length of the bytes when there is none). The bytes are
  // searched a block at a time, each block for every one of them while it
  // is still in the cache, so that a large show goes through memory once.
  template <std::size_t N>
  std::size_t nextOfAny(const Special (&which)[N], std::size_t from);

  std::string_view bytes_;  // cut at the first Ctrl-Z
  std::size_t pos_ = 0;
  std::filesystem::path file_;
  // Per special byte: it is not in [the reading position, clear); when
  // `found`, it stands at `clear`.
  struct Sought {
    std::size_t clear = 0;
    bool found = false;
  };
  std::array<Sought, kSpecials> sought_{};
};

// Where each byte that matters to the items first stands in a file's bytes,
// noted piece by piece as the bytes are read, while each piece is still in
// the cache: a large show is then not searched through memory once more.
class ItemReader::Survey {
 public:
  // Takes note of `piece`, the bytes from `at`; the pieces come in order.
  void note(std::string_view piece, std::size_t at);

 private:
  friend class ItemReader;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // The first position of each special byte, and of the Ctrl-Z; kNone
  // where none was seen.
  std::array<std::size_t, kSpecials> first_{kNone, kNone, kNone, kNone};
  std::size_t endOfFile_ = kNone;
  // How many bytes from the start were noted, without a gap.
  std::size_t covered_ = 0;
  bool whole_ = true;
};

}  // namespace garland
