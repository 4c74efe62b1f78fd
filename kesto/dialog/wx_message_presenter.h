// The platform's message boxes and beep shown by wxWidgets, owned by the dialog's
// window, from whichever thread asks; installed for the presenter's lifetime.
#pragma once

#include "kesto/dialog/wx_gui_calls.h"
#include "standins/message_box.h"

class wxWindow;

namespace kesto::dialog {

class WxMessagePresenter : public standins::MessagePresenter {
 public:
  WxMessagePresenter(wxWindow* owner, GuiCalls& calls);
  ~WxMessagePresenter() override;
  WxMessagePresenter(const WxMessagePresenter&) = delete;
  WxMessagePresenter& operator=(const WxMessagePresenter&) = delete;

  int present(const std::string& text, const std::string& caption, unsigned style) override;
  void beep(unsigned type) override;

 private:
  wxWindow* owner_;
  GuiCalls& calls_;
  standins::MessagePresenter* previous_;
};

}  // namespace kesto::dialog
