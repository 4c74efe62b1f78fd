#include "programs/tarnel/display_presenter.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

namespace tarnel {

using kesto::standins::installPresenter;

DisplayPresenter::DisplayPresenter() : previous_(installPresenter(this)) {}

DisplayPresenter::~DisplayPresenter() {
  installPresenter(previous_);
  if (open_) wxEntryCleanup();
}

bool DisplayPresenter::displayOpen() {
  if (tried_) return open_;
  tried_ = true;
  // No display is an answer here, not an error to report: the box goes to stderr.
  const wxLogNull quiet;
  wxApp::SetInstance(new wxApp);
  static char name[] = "tarnel";
  char* argv[] = {name, nullptr};
  int argc = 1;
  open_ = wxEntryStart(argc, argv);
  return open_;
}

void DisplayPresenter::beep(unsigned) {
  if (displayOpen()) {
    wxBell();
  } else {
    kesto::standins::beepOnStderr();
  }
}

int DisplayPresenter::present(const std::string& text, const std::string& caption, unsigned style) {
  if (!displayOpen()) return kesto::standins::messageBoxOnStderr(text, caption, style);
  wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption),
               wxOK | wxICON_NONE | wxCENTRE);
  return kesto::standins::kIdOk;
}

}  // namespace tarnel
