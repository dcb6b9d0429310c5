// The item rules of the data files, over byte strings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/fatal_error.h"
#include "files/data_file.h"

namespace garland {
namespace {

using namespace std::string_literals;

template <typename F>
std::string fatalMessage(F&& f) {
  try {
    f();
  } catch (const FatalError& e) {
    return e.what();
  }
  return "<no error>";
}

struct TextCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> items;  // read in turn
  bool endAfter;                   // one more read fails with "Input past end of file"
};

class ReadTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ReadTextTest, ReadsItemsInTurn) {
  const auto& c = GetParam();
  ItemReader reader(c.bytes);
  for (const auto& expected : c.items) EXPECT_EQ(reader.readText(), expected);
  if (c.endAfter) {
    EXPECT_EQ(fatalMessage([&] { reader.readText(); }), message::kInputPastEnd);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Items, ReadTextTest,
    ::testing::Values(
        TextCase{"NoLineEnd", "abc", {"abc"}, true},
        TextCase{"LineEnd", "abc\r\n", {"abc"}, true},
        TextCase{"CommaAndLineEnd", "a,b\r\nc", {"a", "b", "c"}, true},
        TextCase{"EmptyFirstLine", "\r\nabc", {"", "abc"}, true},
        TextCase{"LeadingComma", ",x", {"", "x"}, true},
        TextCase{"LoneCrEndsItem", "a\rb", {"a", "b"}, true},
        TextCase{"SpacesTrimmed", "   abc   \r\n", {"abc"}, true},
        TextCase{"InnerSpacesKept", " a b ,c", {"a b", "c"}, true},
        // Leading tabs and line feeds go, trailing tabs stay.
        TextCase{"LeadingTabAndLf", "\t\n abc\t \r\n", {"abc\t"}, true},
        TextCase{"LoneLfDropped", "ab\ncd\r\nef", {"abcd", "ef"}, true},
        TextCase{"CrAfterLoneLfDropped", "ab\n\rcd\r\nef", {"abcd", "ef"}, true},
        TextCase{"OnlyLoneLfs", "\n\n", {""}, true},
        TextCase{"QuotedKeepsCommasAndLineEnds", "\"a,b\r\nc\"\r\nd", {"a,b\r\nc", "d"}, true},
        TextCase{"QuotedThenSpacesAndComma", "\"ab\"   ,cd", {"ab", "cd"}, true},
        TextCase{"QuotedThenOtherCharLeft", "\"ab\"cd,e", {"ab", "cd", "e"}, true},
        TextCase{"QuotedKeepsItsSpaces", "  \" ab \"\r\n", {" ab "}, true},
        TextCase{"QuotedUnterminated", "\"ab,cd\r\n", {"ab,cd\r\n"}, true},
        TextCase{"QuotedEmpty", "\"\",x", {"", "x"}, true},
        TextCase{"QuoteInsideUnquotedItem", "a\"b\"c", {"a\"b\"c"}, true},
        TextCase{"CtrlZEndsFile", "ab\x1a" "cd,ef", {"ab"}, true},
        TextCase{"CtrlZInsideQuotes", "\"ab\x1a" "cd\"", {"ab"}, true},
        TextCase{"CtrlZFirst", "\x1a" "abc", {}, true},
        TextCase{"Empty", "", {}, true},
        TextCase{"OnlySpaces", "     ", {}, true},
        TextCase{"SpacesAfterLastItem", "abc\r\n   ", {"abc"}, true},
        TextCase{"Cp866Bytes", "\x8f\xe0\xa8\xa2\xa5\xe2,x", {"\x8f\xe0\xa8\xa2\xa5\xe2", "x"}, true},
        TextCase{"NulByteIsText", "a\0b\r\n"s, {"a\0b"s}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadText, LongLineIsReadWhole) {
  std::string show;
  for (int i = 0; i < 6000; ++i) show += static_cast<char>('0' + i % 10);
  const std::string bytes = show + "\r\nnext\r\n";
  ItemReader reader(bytes);
  EXPECT_EQ(reader.readText(), show);
  EXPECT_EQ(reader.readText(), "next");
}

TEST(ReadText, PositionIsBehindTheLineEnd) {
  ItemReader reader("ab\r\ncd");
  reader.readText();
  EXPECT_EQ(reader.position(), 4u);
}

struct NumberCase {
  const char* name;
  std::string bytes;
  std::vector<float> values;
  bool endAfter;
};

class ReadNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ReadNumberTest, ReadsValuesInTurn) {
  const auto& c = GetParam();
  ItemReader reader(c.bytes);
  for (float expected : c.values) EXPECT_FLOAT_EQ(reader.readNumber(), expected);
  if (c.endAfter) {
    EXPECT_EQ(fatalMessage([&] { reader.readNumber(); }), message::kInputPastEnd);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Items, ReadNumberTest,
    ::testing::Values(NumberCase{"Commas", "1,2,3", {1, 2, 3}, true},
                      NumberCase{"LineEnds", "1\r\n2\r\n", {1, 2}, true},
                      NumberCase{"SpaceEndsItem", "1 2", {1, 2}, true},
                      NumberCase{"SpacesThenOneComma", "1   ,2", {1, 2}, true},
                      // One separator only: the second comma is an empty item.
                      NumberCase{"TwoCommas", "1,,2", {1, 0, 2}, true},
                      NumberCase{"SpacesThenLineEnd", "  12  \r\n3", {12, 3}, true},
                      NumberCase{"LoneLfInsideItem", "11\n22", {1122}, true},
                      NumberCase{"LoneLfAndCrInsideItem", "11\n\r22,3", {1122, 3}, true},
                      NumberCase{"NotANumber", "abc,7", {0, 7}, true},
                      NumberCase{"Exponent", "1E2", {100}, true},
                      NumberCase{"SignAndLeadingZeros", "-5,0090", {-5, 90}, true},
                      NumberCase{"Fraction", ".5", {0.5f}, true},
                      NumberCase{"CtrlZEndsFile", "1\x1a" "2", {1}, true},
                      NumberCase{"Empty", "", {}, true},
                      NumberCase{"OnlySpaces", "   ", {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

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
