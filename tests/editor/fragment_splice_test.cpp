// The splice table of the editor's operations: where edit, add and delete
// cut the show text for whole and fractional fragment numbers.
#include "editor/fragment_splice.h"

#include <gtest/gtest.h>

#include <string>

#include "support/case_names.h"
namespace garland {
namespace {

// Each of the three editing operations runs over a table of cases: a copy of the show text is
// spliced in place and compared whole with the expected text, so characters outside the cut are
// checked as well. The cut starts after round(4N) characters, and for an insertion after round(4N
// + 4). The tables cover whole and fractional numbers, a short last group and numbers past the
// end. Reading a fragment is checked with the same numbering at the end.
constexpr std::string_view kText = "0000111122223333";  // fragments 0 to 3

// One row of a splice table. The removal test never reads typed, so its rows leave that empty.
struct SpliceCase {
  const char* name;
  std::string_view text;
  float n;
  std::string_view typed;
  std::string expected;
  // GoogleTest finds this by argument-dependent lookup and prints a failing case by its name
  // instead of dumping the bytes of the struct.
  friend void PrintTo(const SpliceCase& c, std::ostream* os) { *os << c.name; }
};

class ReplaceFragmentTest : public ::testing::TestWithParam<SpliceCase> {};

TEST_P(ReplaceFragmentTest, FormsTheNewShowText) {
  const SpliceCase& c = GetParam();
  std::string text(c.text);
  // The typed text need not be four characters long: the four old ones go and whatever was typed
  // takes their place. For tieDown, 4 * 0.625 = 2.5 gives 2, so characters 3 to 6 ("0011") become
  // "ab". Past the end nothing is cut and the text is appended.
  replaceFragmentIn(text, c.n, c.typed);
  EXPECT_EQ(text, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceFragmentTest,
    ::testing::Values(SpliceCase{"first", kText, 0, "abcd", "abcd111122223333"},
                      SpliceCase{"last", kText, 3, "abcd", "000011112222abcd"},
                      SpliceCase{"twoCharacters", kText, 1, "ab", "0000ab22223333"},
                      SpliceCase{"eightCharacters", kText, 1, "abcdefgh", "0000abcdefgh22223333"},
                      // 4N = 10: characters 11 to 14 are replaced.
                      SpliceCase{"half", kText, 2.5f, "ab", "0000111122ab33"},
                      // 4N = 2.5 and 3.5 round to the even neighbour, 2 and 4.
                      SpliceCase{"tieDown", kText, 0.625f, "ab", "00ab1122223333"},
                      SpliceCase{"tieUp", kText, 0.875f, "ab", "0000ab22223333"},
                      SpliceCase{"partialLastGroup", "0000111", 1, "ab", "0000ab"},
                      SpliceCase{"pastTheEnd", "0000", 5, "ab", "0000ab"}),
    testing::ByCaseName());

class InsertAfterFragmentTest : public ::testing::TestWithParam<SpliceCase> {};

TEST_P(InsertAfterFragmentTest, FormsTheNewShowText) {
  const SpliceCase& c = GetParam();
  std::string text(c.text);
  // For N = 3 the place is 4 * 3 + 4 = 16, the end of the text. A place beyond the end, as 4 in
  // the two characters "10", means appending, without padding.
  insertAfterFragmentIn(text, c.n, c.typed);
  EXPECT_EQ(text, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InsertAfterFragmentTest,
    ::testing::Values(SpliceCase{"afterFirst", kText, 0, "ab", "0000ab111122223333"},
                      SpliceCase{"afterLast", kText, 3, "abcd", "0000111122223333abcd"},
                      // 4N + 4 = 10: between characters 10 and 11.
                      SpliceCase{"half", kText, 1.5f, "ab", "0000111122ab223333"},
                      SpliceCase{"emptyShow", "", 0, "1010", "1010"},
                      SpliceCase{"shortShow", "10", 0, "11", "1011"},
                      SpliceCase{"pastTheEnd", "0000", 7, "ab", "0000ab"}),
    testing::ByCaseName());

class RemoveFragmentTest : public ::testing::TestWithParam<SpliceCase> {};

TEST_P(RemoveFragmentTest, FormsTheNewShowText) {
  const SpliceCase& c = GetParam();
  std::string text(c.text);
  // With N = 3 and only four characters the cut would start at 12, so the text has to stay as it
  // is.
  removeFragmentIn(text, c.n);
  EXPECT_EQ(text, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RemoveFragmentTest,
                         ::testing::Values(SpliceCase{"first", kText, 0, "", "111122223333"},
                                           SpliceCase{"middle", kText, 2, "", "000011113333"},
                                           SpliceCase{"last", kText, 3, "", "000011112222"},
                                           // Characters 11 to 14: the second half of fragment 2 and
                                           // the first half of fragment 3.
                                           SpliceCase{"half", kText, 2.5f, "", "000011112233"},
                                           SpliceCase{"onlyFragment", "2090", 0, "", ""},
                                           SpliceCase{"pastTheEnd", "0000", 3, "", "0000"}),
                         testing::ByCaseName());

TEST(FragmentAtTest, GivesTheFourCharactersFromRound4NPlus1) {
  EXPECT_EQ(fragmentAt(kText, 0), "0000");
  EXPECT_EQ(fragmentAt(kText, 3), "3333");
  EXPECT_EQ(fragmentAt(kText, 2.5f), "2233");
  // Only three characters remain from the fifth on, and a number past the end gives an empty
  // result, not an error.
  EXPECT_EQ(fragmentAt("0000111", 1), "111");
  EXPECT_EQ(fragmentAt("0000", 4), "");
}

}  // namespace
}  // namespace garland
