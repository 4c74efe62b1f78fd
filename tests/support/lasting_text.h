// A copy of a text that lives as long as the test program, for records that point at
// their texts (a dialog's start file) built from a test's temporaries.
#pragma once

#include <deque>
#include <string>

namespace kesto::test {

inline const char* lastingText(const std::string& text) {
  static std::deque<std::string> texts;  // a deque never moves what it holds
  return texts.emplace_back(text).c_str();
}

}  // namespace kesto::test
