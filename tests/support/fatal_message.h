// fatalMessage: runs a piece of code and returns the message of the fatal
// error it raised, or "<no error>".
#pragma once

#include <string>
#include <utility>

#include "core/fatal_error.h"

namespace garland::testing {

template <typename F>
std::string fatalMessage(F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const FatalError& e) {
    return e.what();
  }
  return "<no error>";
}

}  // namespace garland::testing
