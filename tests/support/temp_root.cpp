#include "tests/support/temp_root.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace kesto::test {

TempRoot::TempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kesto-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a temporary folder";
  }
  path_ = pattern;
  const char* old = std::getenv("KESTO_ROOT");
  hadRoot_ = old != nullptr;
  if (hadRoot_) previousRoot_ = old;
  setenv("KESTO_ROOT", path_.c_str(), 1);
}

TempRoot::~TempRoot() {
  if (hadRoot_) {
    setenv("KESTO_ROOT", previousRoot_.c_str(), 1);
  } else {
    unsetenv("KESTO_ROOT");
  }
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace kesto::test
