// Fuzz target: the data-file item reader on arbitrary bytes. The first byte
// chooses the sequence of text and number reads (one bit per read, low bit
// first); the rest is the file. Running out of items ("Input past end of
// file") is an expected end. Checked: the position only moves forward,
// every read that returns consumes at least one byte, nothing is read past
// the first Ctrl-Z, an unquoted text item holds none of its terminators and
// no blanks at its ends, and a text that a save writes reads back whole.
// Every item, every position and the end of the items are also exactly
// those of the plain character-by-character reading (item_reader_reference.h),
// and the show's first item formed in place, with and without a survey of
// its bytes taken in pieces, is the first item read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/fatal_error.h"
#include "files/item_reader.h"
#include "item_reader_reference.h"

namespace {

using garland::FatalError;
using garland::ItemReader;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "item_reader_fuzz: %s\n", what);
  std::abort();
}

void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

// The bytes the reader may look at: everything before the first Ctrl-Z.
std::size_t readableLength(std::string_view bytes) {
  const auto end = bytes.find('\x1a');
  return end == std::string_view::npos ? bytes.size() : end;
}

void checkUnquotedText(const std::string& item) {
  for (const char c : item) {
    check(c != ',' && c != '\r' && c != '\n' && c != '\x1a', "terminator inside a text item");
  }
  if (!item.empty()) {
    const char first = item.front();
    check(first != ' ' && first != '\t' && first != '\n', "leading blank kept");
    check(item.back() != ' ', "trailing space kept");
  }
}

// Reads items as `plan` says until the bytes run out.
void readSequence(std::string_view bytes, std::uint8_t plan) {
  const std::size_t end = readableLength(bytes);
  ItemReader reader(bytes);
  fuzz::ReferenceItemReader reference(bytes);
  // At most one read per readable byte can succeed; a few more must fail.
  for (std::size_t n = 0; n <= end + 1; ++n) {
    const std::size_t before = reader.position();
    const bool text = ((plan >> (n % 8)) & 1) != 0;
    std::size_t start = before;
    while (start < end && bytes[start] == ' ') ++start;
    const bool quoted = start < end && bytes[start] == '"';
    try {
      if (text) {
        const std::string item = reader.readText();
        if (!quoted) checkUnquotedText(item);
        const auto expected = reference.readText();
        check(expected.has_value(), "a text item where the plain reading finds none");
        check(item == *expected, "a text item unlike the plain reading's");
      } else {
        const float value = reader.readNumber();
        const auto expected = reference.readNumber();
        check(expected.has_value(), "a number item where the plain reading finds none");
        check(value == *expected || (value != value && *expected != *expected),
              "a number unlike the plain reading's");
      }
      check(reader.position() == reference.position(), "position unlike the plain reading's");
    } catch (const FatalError& error) {
      check(std::string_view(error.what()) == "Input past end of file", "unexpected fatal error");
      check(!(text ? reference.readText().has_value() : reference.readNumber().has_value()),
            "end of file where the plain reading finds an item");
      check(start == end, "end of file reported with bytes left");
      check(reader.position() <= end, "position past the end after the failed read");
      return;
    }
    check(reader.position() > before, "a read consumed nothing");
    check(reader.position() <= end, "position past the end");
  }
  fail("more items read than there are bytes");
}

// A text that a save can carry unchanged: no terminators, no blank at its
// ends, no leading quote. Saved with CR LF, it must read back whole.
void checkRoundTrip(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    if (c == ',' || c == '\r' || c == '\n' || c == '\x1a') continue;
    text += c;
  }
  const auto first = text.find_first_not_of(" \t\"");
  text.erase(0, first == std::string::npos ? text.size() : first);
  while (!text.empty() && text.back() == ' ') text.pop_back();

  const std::string file = text + "\r\n";
  check(ItemReader(file).readText() == text, "a saved text did not read back whole");
}

// The fragment file's item, formed over the bytes read, is the first text
// item of the plain reading.
void checkFirstText(std::string_view bytes) {
  const auto expected = fuzz::ReferenceItemReader(bytes).readText();
  try {
    const std::string item = ItemReader::firstText(std::string(bytes));
    check(expected.has_value() && item == *expected, "the first item in place is not the first");
  } catch (const FatalError&) {
    check(!expected.has_value(), "no first item in place where the plain reading finds one");
  }
  // Surveyed in pieces as a read brings them, of a size the bytes choose.
  ItemReader::Survey survey;
  const std::size_t pieceSize = bytes.empty() ? 1 : 1 + static_cast<unsigned char>(bytes[0]) % 64;
  for (std::size_t at = 0; at < bytes.size(); at += pieceSize) {
    survey.note(bytes.substr(at, pieceSize), at);
  }
  try {
    const std::string item = ItemReader::firstText(std::string(bytes), survey);
    check(expected.has_value() && item == *expected,
          "the first item from a survey is not the first");
  } catch (const FatalError&) {
    check(!expected.has_value(), "no first item from a survey where the plain reading finds one");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  readSequence(bytes, data[0]);
  checkRoundTrip(bytes);
  checkFirstText(bytes);
  return 0;
}
