// Names of the cases of parameterised tests, so that ctest -N and
// --gtest_list_tests show short names that stay the same from build to
// build. Every INSTANTIATE_TEST_SUITE_P takes a name generator, and every
// parameter type a PrintTo, without which gtest lists a case with the raw
// bytes of its parameter (heap addresses included).
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace garland::testing {

// The name generator for a case type whose `name` member is already a test
// name (letters, digits and underscores).
struct ByCaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& param) const {
    return std::string(param.param.name);
  }
};

}  // namespace garland::testing
