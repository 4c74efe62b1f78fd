// A wait on something outside the process (input not yet written, a lock another
// process holds) that its caller may end: asked every kWaitLookMs while it lasts.
#pragma once

#include <functional>
#include <utility>

namespace kesto::platform {

constexpr int kWaitLookMs = 100;

class Waiting {
 public:
  explicit Waiting(std::function<bool()> goOn) : goOn_(std::move(goOn)) {}
  // Whether to wait on; once the caller says no, the wait is stopped for good.
  bool goOn() {
    if (!stopped_ && goOn_ && !goOn_()) stopped_ = true;
    return !stopped_;
  }
  bool stopped() const { return stopped_; }
  // Sleeps kWaitLookMs, then asks.
  bool pauseAndAsk();

 private:
  std::function<bool()> goOn_;
  bool stopped_ = false;
};

}  // namespace kesto::platform
