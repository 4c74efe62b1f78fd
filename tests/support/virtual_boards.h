// The virtual target on boards of one test: count state files board1.state, board2.state,
// ... in the test's folder, named by KESTO_VIRTUAL_TARGET, with KESTO_VIRTUAL_OPTIONS.
#pragma once

#include <cstdlib>
#include <string>

#include "tests/support/temp_root.h"

namespace kesto::test {

inline void setVirtualBoards(const TempRoot& root, int count, const std::string& options) {
  std::string files;
  for (int i = 1; i <= count; ++i) {
    files += (i > 1 ? ":" : "") + root.file("board" + std::to_string(i) + ".state");
  }
  setenv("KESTO_VIRTUAL_TARGET", files.c_str(), 1);
  setenv("KESTO_VIRTUAL_OPTIONS", options.c_str(), 1);
}

}  // namespace kesto::test
