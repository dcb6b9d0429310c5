// The built-in base show of 28 fragments, and fragment files around a show
// text, for the tests that start from them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "files/fragment_table.h"

namespace garland::testing {

// The fragment file holding `showText`: the text and CR LF.
inline std::string showFile(std::string_view showText) {
  return std::string(showText) + "\r\n";
}

// The fragment file of the base show (FragmentTable::kBaseShowText).
inline std::string baseShowFile() {
  return showFile(FragmentTable::kBaseShowText);
}

// The 28 fragments of the base show, written out one by one (independently
// of kBaseShowText, which a test compares with them): the pause 2090, three
// times a light running from lamp 1 to lamp 4, the pause 2100, the lamps
// filling up from lamp 1 and emptying again, then the same from lamp 4.
inline std::vector<std::string> baseShowFragments() {
  std::vector<std::string> fragments = {"2090"};
  for (int i = 0; i < 3; ++i) fragments.insert(fragments.end(), {"1000", "0100", "0010", "0001"});
  fragments.emplace_back("2100");
  fragments.insert(fragments.end(), {"1000", "1100", "1110", "1111", "1110", "1100", "1000"});
  fragments.insert(fragments.end(), {"0001", "0011", "0111", "1111", "0111", "0011", "0001"});
  return fragments;
}

}  // namespace garland::testing
