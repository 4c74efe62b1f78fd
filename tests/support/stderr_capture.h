// Sends stderr to a temporary file for its lifetime.
#pragma once

#include <cstdio>
#include <string>

namespace kesto::test {

class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Everything written so far; stderr is its own again afterwards.
  std::string text();

 private:
  void restore();
  std::FILE* file_;
  int saved_;
};

}  // namespace kesto::test
