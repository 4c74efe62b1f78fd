// A fresh folder for one test: KESTO_ROOT points into it for the test's lifetime,
// so stores never touch the user's real ones.
#pragma once

#include <string>

namespace kesto::test {

class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  const std::string& path() const { return path_; }
  // A path inside the folder.
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::string previousRoot_;
  bool hadRoot_;
};

}  // namespace kesto::test
