// wxWidgets for one dialog: started here when no wx application runs (the caller has
// a plain main), and torn down again at the end, so that the next call starts afresh.
#pragma once

namespace kesto::dialog {

class WxSession {
 public:
  WxSession();
  ~WxSession();
  WxSession(const WxSession&) = delete;
  WxSession& operator=(const WxSession&) = delete;

  // False when the toolkit could not start (no display).
  bool running() const { return running_; }

 private:
  bool started_ = false;  // this session started the toolkit and tears it down
  bool running_ = false;
};

// What the user is told when the dialog cannot be shown for want of a display.
constexpr const char* kNoDisplayText = "The dialog cannot be shown: no display could be opened.";

}  // namespace kesto::dialog
