// The platform's message boxes and beep shown by wxWidgets: owned by the dialog's
// window, from whichever thread asks, or without an owner on the toolkit's thread.
#pragma once

#include "kesto/dialog/wx/wx_gui_calls.h"
#include "standins/message_box.h"

class wxWindow;

namespace kesto::dialog {

class WxMessagePresenter : public standins::MessagePresenter {
 public:
  // Boxes owned by owner, carried to its thread by calls; a box nobody can answer any
  // more (the dialog has ended) answers with defaultButton's answer for its style.
  WxMessagePresenter(wxWindow* owner, GuiCalls* calls, int (*defaultButton)(unsigned style));
  // Boxes with no owner, asked for on the toolkit's thread.
  WxMessagePresenter() = default;
  WxMessagePresenter(const WxMessagePresenter&) = delete;
  WxMessagePresenter& operator=(const WxMessagePresenter&) = delete;

  int present(const std::string& text, const std::string& caption, unsigned style) override;
  void beep(unsigned type) override;

 private:
  wxWindow* owner_ = nullptr;
  GuiCalls* calls_ = nullptr;
  int (*defaultButton_)(unsigned style) = nullptr;
};

}  // namespace kesto::dialog
