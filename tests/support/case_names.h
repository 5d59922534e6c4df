#pragma once

// Readable names for the cases of parameterised suites, in the test list and in ctest
// ("Table/InvalidCommandLine.IsAnErrorThatSaysWhy/frames_ten" rather than an index or the
// case's bytes).
//
//   INSTANTIATE_TEST_SUITE_P(Table, Suite, ::testing::ValuesIn(kCases),
//                            engine::testing::PrintedCaseName());
//
// PrintedCaseName names a case after what the case type's PrintTo (or operator<<) prints: the
// letters and digits are kept, every other run of characters becomes one '_'. Names must
// differ within a suite; GoogleTest stops the run when two are the same.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace engine::testing {

// `text` as a test name: ASCII letters and digits kept, runs of anything else as one '_', none
// at either end; "case" when nothing is left.
inline std::string CaseName(std::string_view text) {
  std::string name;
  bool gap = false;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0 && static_cast<unsigned char>(c) < 0x80) {
      if (gap && !name.empty()) name += '_';
      name += c;
      gap = false;
    } else {
      gap = true;
    }
  }
  return name.empty() ? "case" : name;
}

struct PrintedCaseName {
  template <class T>
  std::string operator()(const ::testing::TestParamInfo<T>& info) const {
    return CaseName(::testing::PrintToString(info.param));
  }
};

}  // namespace engine::testing
