// The programming dialog on wxWidgets: the template's window and controls, seen by
// the dialog's behaviour through DialogView. Calls from another thread go to the
// dialog's thread and return once their effect is painted.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include <wx/event.h>

#include "kesto/dialog/dialog_view.h"
#include "kesto/dialog/wx_gui_calls.h"

class wxDialog;
class wxWindow;

namespace kesto::dialog {

// What the window reports to the behaviour, on the dialog's thread.
struct ViewEvents {
  std::function<void()> initDialog;     // the window is shown; set up the controls
  std::function<void(int id)> command;  // a button or radio button clicked, Enter, Escape
  std::function<void()> appMessage;     // the private message posted by postAppMessage
};

class WxDialogView : public DialogView {
 public:
  // Creates the window and its controls (hidden) on this thread, which becomes the
  // dialog's thread. wx must be running.
  WxDialogView();
  ~WxDialogView() override;
  WxDialogView(const WxDialogView&) = delete;
  WxDialogView& operator=(const WxDialogView&) = delete;

  void connect(ViewEvents events) { events_ = std::move(events); }
  // Shows the window modally until endDialog or postQuit; afterwards no call from
  // another thread waits for the dialog's thread any more.
  void runModal();
  wxDialog* window() const { return dialog_; }
  GuiCalls& calls() { return *calls_; }

  void setText(int id, const std::string& text) override;
  std::string text(int id) const override;
  void enable(int id, bool enabled) override;
  bool isEnabled(int id) const override;
  void check(int id, bool checked) override;
  bool isChecked(int id) const override;
  void addItem(int id, const std::string& item) override;
  void select(int id, int index) override;
  int selection(int id) const override;
  void caretToEnd(int id) override;
  void selectAll(int id) override;
  void focus(int id) override;
  void setProgress(int id, int position) override;
  void setBold(int id) override;
  std::optional<std::string> chooseFile(bool save) override;
  void postClick(int id) override;
  void postAppMessage() override;
  void postQuit() override;
  void endDialog() override;

 private:
  wxWindow* control(int id) const;
  void bindEvents();
  void onKey(wxKeyEvent& event);

  wxDialog* dialog_;
  std::map<int, wxWindow*> controls_;
  std::unique_ptr<GuiCalls> calls_;
  ViewEvents events_;
};

}  // namespace kesto::dialog
