#include "tests/support/stderr_capture.h"

#include <unistd.h>

namespace kesto::test {

StderrCapture::StderrCapture() : file_(std::tmpfile()), saved_(::dup(2)) {
  std::fflush(stderr);
  ::dup2(::fileno(file_), 2);
}

StderrCapture::~StderrCapture() {
  restore();
  std::fclose(file_);
}

std::string StderrCapture::text() {
  restore();
  std::string out;
  std::rewind(file_);
  for (int c; (c = std::fgetc(file_)) != EOF;) out.push_back(static_cast<char>(c));
  return out;
}

void StderrCapture::restore() {
  if (saved_ < 0) return;
  std::fflush(stderr);
  ::dup2(saved_, 2);
  ::close(saved_);
  saved_ = -1;
}

}  // namespace kesto::test
