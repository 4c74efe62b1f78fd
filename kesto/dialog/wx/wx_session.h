// wxWidgets for one dialog or a program's boxes: started here when no wx application
// runs (the caller has a plain main), and torn down again at the end, so that the next
// call starts afresh.
#pragma once

#include "kesto/dialog/view_module.h"

namespace kesto::dialog {

class WxSession : public ToolkitSession {
 public:
  // The program's name is the toolkit's (the windows' class). Quiet: a failed start
  // says nothing; else the toolkit's messages go to stderr as they come.
  WxSession(const char* programName, bool quiet);
  ~WxSession() override;
  WxSession(const WxSession&) = delete;
  WxSession& operator=(const WxSession&) = delete;

  bool running() const override { return running_; }

 private:
  bool started_ = false;  // this session started the toolkit and tears it down
  bool running_ = false;
};

}  // namespace kesto::dialog
