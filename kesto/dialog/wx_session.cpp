#include "kesto/dialog/wx_session.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>

namespace kesto::dialog {
namespace {

// The toolkit's own messages go to stderr as they come: a buffered one would be shown
// later as a box, and when the toolkit fails to start there is nothing to show it on.
class StderrLog : public wxLog {
 protected:
  void DoLogTextAtLevel(wxLogLevel, const wxString& message) override {
    std::fprintf(stderr, "%s\n", message.utf8_str().data());
    std::fflush(stderr);
  }
};

class App : public wxApp {
 public:
  bool OnInit() override { return true; }  // no command line of its own
};

}  // namespace

WxSession::WxSession() {
  if (wxTheApp != nullptr) {
    running_ = true;
    return;
  }
  delete wxLog::SetActiveTarget(new StderrLog);
  wxApp::SetInstance(new App);
  static char name[] = "kesto";
  char* argv[] = {name, nullptr};
  int argc = 1;
  // A failed start has removed its application object; it must not be cleaned up.
  if (!wxEntryStart(argc, argv)) {
    delete wxLog::SetActiveTarget(nullptr);
    return;
  }
  started_ = true;
  running_ = wxTheApp->CallOnInit();
}

WxSession::~WxSession() {
  if (!started_) return;
  wxTheApp->OnExit();
  wxEntryCleanup();
}

}  // namespace kesto::dialog
