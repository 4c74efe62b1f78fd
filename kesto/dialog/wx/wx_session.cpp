#include "kesto/dialog/wx/wx_session.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <optional>
#include <string>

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

WxSession::WxSession(const char* programName, bool quiet) {
  if (wxTheApp != nullptr) {
    running_ = true;
    return;
  }
  if (!quiet) delete wxLog::SetActiveTarget(new StderrLog);
  wxApp::SetInstance(new App);
  // The toolkit may keep pointers into its arguments while it runs.
  static std::string name;
  name = programName;
  char* argv[] = {name.data(), nullptr};
  int argc = 1;
  std::optional<wxLogNull> silence;
  if (quiet) silence.emplace();
  const bool started = wxEntryStart(argc, argv);
  silence.reset();
  // A failed start has removed its application object; it must not be cleaned up.
  if (!started) {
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
