// The item rules of the data files, over byte strings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/fatal_error.h"
#include "files/item_reader.h"
#include "support/case_names.h"
#include "support/fatal_message.h"

namespace garland {
namespace {

using namespace std::string_literals;

using testing::fatalMessage;

struct TextCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> items;  // read in turn; one more read is past the end of the file
  friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
};

class ReadTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ReadTextTest, ReadsItemsInTurn) {
  const auto& c = GetParam();
  ItemReader reader(c.bytes);
  for (const auto& expected : c.items) EXPECT_EQ(reader.readText(), expected);
  EXPECT_EQ(fatalMessage([&] { reader.readText(); }), message::kInputPastEnd);
}

const TextCase kTextCases[] = {
    {"NoLineEnd", "abc", {"abc"}},
    {"LineEnd", "abc\r\n", {"abc"}},
    {"CommaAndLineEnd", "a,b\r\nc", {"a", "b", "c"}},
    {"EmptyFirstLine", "\r\nabc", {"", "abc"}},
    {"LeadingComma", ",x", {"", "x"}},
    {"LoneCrEndsItem", "a\rb", {"a", "b"}},
    {"SpacesTrimmed", "   abc   \r\n", {"abc"}},
    {"InnerSpacesKept", " a b ,c", {"a b", "c"}},
    // Leading tabs and line feeds go, trailing tabs stay.
    {"LeadingTabAndLf", "\t\n abc\t \r\n", {"abc\t"}},
    {"LoneLfDropped", "ab\ncd\r\nef", {"abcd", "ef"}},
    {"CrAfterLoneLfDropped", "ab\n\rcd\r\nef", {"abcd", "ef"}},
    {"OnlyLoneLfs", "\n\n", {""}},
    {"QuotedKeepsCommasAndLineEnds", "\"a,b\r\nc\"\r\nd", {"a,b\r\nc", "d"}},
    {"QuotedThenSpacesAndComma", "\"ab\"   ,cd", {"ab", "cd"}},
    {"QuotedThenOtherCharLeft", "\"ab\"cd,e", {"ab", "cd", "e"}},
    {"QuotedKeepsItsSpaces", "  \" ab \"\r\n", {" ab "}},
    {"QuotedUnterminated", "\"ab,cd\r\n", {"ab,cd\r\n"}},
    {"QuotedLoneLfDropped", "\"a\nb\"", {"ab"}},
    {"QuotedCrAfterLoneLfDropped", "\"a\n\rb\",c", {"ab", "c"}},
    // The line feed looks back at the byte before it, a dropped one too.
    {"QuotedLfAfterDroppedCrKept", "\"a\n\r\nb\"", {"a\nb"}},
    {"QuotedLoneLfAtEnd", "\"ab\n", {"ab"}},
    // The terminators found ahead of one item still end the later ones.
    {"TerminatorsSoughtAhead",
     "a,b,c\nd,e\r\n\"f\ng\",\"h\"\r\ni",
     {"a", "b", "cd", "e", "fg", "h", "i"}},
    {"QuotedEmpty", "\"\",x", {"", "x"}},
    {"QuoteInsideUnquotedItem", "a\"b\"c", {"a\"b\"c"}},
    {"CtrlZEndsFile", "ab\032cd,ef", {"ab"}},
    {"CtrlZInsideQuotes", "\"ab\032cd\"", {"ab"}},
    {"CtrlZFirst", "\032abc", {}},
    {"Empty", "", {}},
    {"OnlySpaces", "     ", {}},
    {"SpacesAfterLastItem", "abc\r\n   ", {"abc"}},
    {"Cp866Bytes", "\x8f\xe0\xa8\xa2\xa5\xe2,x", {"\x8f\xe0\xa8\xa2\xa5\xe2", "x"}},
    {"NulByteIsText", "a\0b\r\n"s, {"a\0b"s}},
};

INSTANTIATE_TEST_SUITE_P(Items, ReadTextTest, ::testing::ValuesIn(kTextCases),
                         testing::ByCaseName());

// The fragment file's one item is formed in place, over the bytes read: it
// must come out as the reader's first item, whatever the rules did to it.
TEST_P(ReadTextTest, FirstTextInPlaceIsTheFirstItem) {
  const auto& c = GetParam();
  if (c.items.empty()) {
    EXPECT_EQ(fatalMessage([&] { ItemReader::firstText(c.bytes); }), message::kInputPastEnd);
  } else {
    EXPECT_EQ(ItemReader::firstText(c.bytes), c.items.front());
  }
}

// The bytes surveyed as they are read, in pieces of any size: the item is
// the same as without the survey.
TEST_P(ReadTextTest, FirstTextFromASurveyIsTheFirstItem) {
  const auto& c = GetParam();
  for (const std::size_t pieceSize : {std::size_t{1}, std::size_t{3}, c.bytes.size() + 1}) {
    ItemReader::Survey survey;
    for (std::size_t at = 0; at < c.bytes.size(); at += pieceSize) {
      survey.note(std::string_view(c.bytes).substr(at, pieceSize), at);
    }
    const auto read = [&] { return ItemReader::firstText(c.bytes, survey); };
    if (c.items.empty()) {
      EXPECT_EQ(fatalMessage(read), message::kInputPastEnd) << pieceSize;
    } else {
      EXPECT_EQ(read(), c.items.front()) << pieceSize;
    }
  }
}

TEST(ReadText, LongLineIsReadWhole) {
  std::string show;
  for (int i = 0; i < 6000; ++i) show += static_cast<char>('0' + i % 10);
  const std::string bytes = show + "\r\nnext\r\n";
  ItemReader reader(bytes);
  EXPECT_EQ(reader.readText(), show);
  EXPECT_EQ(reader.readText(), "next");
}

// The terminators are sought a block of 16 KiB at a time: items and
// terminators on either side of a block's end read as anywhere else.
TEST(ReadText, ItemsAcrossBlockEndsReadWhole) {
  constexpr std::size_t kBlock = std::size_t{16} * 1024;
  const std::string a(kBlock - 1, 'a');
  const std::string b(kBlock + 1, 'b');
  const std::string c(3 * kBlock, 'c');
  const std::string q(kBlock, 'q');
  const std::string bytes =
      a + "," + b + "\r\n" + c + "\n" + c + "\r" + "\"" + q + "\n" + q + "\r\n\"," + b + "\n\r" + a;
  ItemReader reader(bytes);
  EXPECT_EQ(reader.readText(), a);
  EXPECT_EQ(reader.readText(), b);
  EXPECT_EQ(reader.readText(), c + c);
  EXPECT_EQ(reader.readText(), q + q + "\r\n");
  EXPECT_EQ(reader.readText(), b + a);
  EXPECT_EQ(reader.position(), bytes.size());
  EXPECT_EQ(ItemReader::firstText(bytes), a);
  const std::string show = c + "\n" + c + "\r\n";
  EXPECT_EQ(ItemReader::firstText(show), c + c);
  // Surveyed in pieces that cut across the blocks, and in one.
  for (const std::size_t pieceSize : {std::size_t{5000}, show.size()}) {
    ItemReader::Survey survey;
    for (std::size_t at = 0; at < show.size(); at += pieceSize) {
      survey.note(std::string_view(show).substr(at, pieceSize), at);
    }
    EXPECT_EQ(ItemReader::firstText(show, survey), c + c) << pieceSize;
  }
}

// A survey that missed some bytes, or saw other bytes than those read, is
// not trusted: the bytes are searched afresh.
TEST(ReadText, FirstTextIgnoresASurveyWithAGapOrOfOtherBytes) {
  const std::string bytes = "ab,cd\r\n";
  ItemReader::Survey gap;
  gap.note("ab", 0);
  gap.note("\r\n", 5);
  EXPECT_EQ(ItemReader::firstText(bytes, gap), "ab");
  ItemReader::Survey shorter;
  shorter.note("abcd", 0);
  EXPECT_EQ(ItemReader::firstText(bytes, shorter), "ab");
}

TEST(ReadText, PositionIsBehindTheLineEnd) {
  ItemReader reader("ab\r\ncd");
  reader.readText();
  EXPECT_EQ(reader.position(), 4u);
}

struct NumberCase {
  const char* name;
  std::string bytes;
  std::vector<float> values;  // read in turn; one more read is past the end of the file
  friend void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }
};

class ReadNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ReadNumberTest, ReadsValuesInTurn) {
  const auto& c = GetParam();
  ItemReader reader(c.bytes);
  for (float expected : c.values) EXPECT_FLOAT_EQ(reader.readNumber(), expected);
  EXPECT_EQ(fatalMessage([&] { reader.readNumber(); }), message::kInputPastEnd);
}

const NumberCase kNumberCases[] = {
    {"Commas", "1,2,3", {1, 2, 3}},
    {"LineEnds", "1\r\n2\r\n", {1, 2}},
    {"SpaceEndsItem", "1 2", {1, 2}},
    {"SpacesThenOneComma", "1   ,2", {1, 2}},
    // One separator only: the second comma is an empty item.
    {"TwoCommas", "1,,2", {1, 0, 2}},
    {"SpacesThenLineEnd", "  12  \r\n3", {12, 3}},
    {"LoneLfInsideItem", "11\n22", {1122}},
    {"LoneLfAndCrInsideItem", "11\n\r22,3", {1122, 3}},
    {"NotANumber", "abc,7", {0, 7}},
    {"Exponent", "1E2", {100}},
    {"SignAndLeadingZeros", "-5,0090", {-5, 90}},
    {"Fraction", ".5", {0.5f}},
    {"CtrlZEndsFile", "1\0322", {1}},
    {"Empty", "", {}},
    {"OnlySpaces", "   ", {}},
};

INSTANTIATE_TEST_SUITE_P(Items, ReadNumberTest, ::testing::ValuesIn(kNumberCases),
                         testing::ByCaseName());

TEST(ReadNumber, QuotesAreNoItemBoundary) {
  // A number item has no quote rule: the quote is part of its text.
  ItemReader reader("\"12\",3");
  EXPECT_FLOAT_EQ(reader.readNumber(), 0);
  EXPECT_FLOAT_EQ(reader.readNumber(), 3);
}

TEST(ReadNumber, OtherCharacterAfterSpacesIsLeftForTheNextRead) {
  ItemReader reader("12  abc\r\n");
  EXPECT_FLOAT_EQ(reader.readNumber(), 12);
  EXPECT_EQ(reader.readText(), "abc");
}

TEST(ReadMixed, NumbersAndQuotedTextsOnOneLine) {
  ItemReader reader("11,22,\"data_1.qz4\",33 44 \"x, y\"\r\n");
  EXPECT_FLOAT_EQ(reader.readNumber(), 11);
  EXPECT_FLOAT_EQ(reader.readNumber(), 22);
  EXPECT_EQ(reader.readText(), "data_1.qz4");
  EXPECT_FLOAT_EQ(reader.readNumber(), 33);
  EXPECT_FLOAT_EQ(reader.readNumber(), 44);
  EXPECT_EQ(reader.readText(), "x, y");
  EXPECT_EQ(fatalMessage([&] { reader.readText(); }), message::kInputPastEnd);
}

}  // namespace
}  // namespace garland
