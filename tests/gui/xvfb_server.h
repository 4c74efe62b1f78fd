// An X server of the test's own: Xvfb on a free display, which it reports itself;
// DISPLAY and the toolkit's environment point at it while it lives.
#pragma once

#include <sys/types.h>

#include <string>

namespace kesto::test {

class XvfbServer {
 public:
  XvfbServer();
  // Stops the server and waits for its end.
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool running() const { return pid_ > 0 && !display_.empty(); }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The environment of a test with no display at all.
void forgetDisplay();

}  // namespace kesto::test
