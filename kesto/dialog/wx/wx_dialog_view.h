// The programming dialog on wxWidgets: the template's window and controls, seen by
// the dialog's behaviour through DialogView. Calls from another thread go to the
// dialog's thread and return once their effect is painted.
#pragma once

#include <map>
#include <memory>

#include <wx/event.h>

#include "kesto/dialog/view_module.h"
#include "kesto/dialog/wx/wx_gui_calls.h"
#include "kesto/dialog/wx/wx_message_presenter.h"

class wxDialog;
class wxWindow;

namespace kesto::dialog {

class WxDialogView : public WindowView {
 public:
  // Creates the window and its controls (hidden) on this thread, which becomes the
  // dialog's thread. wx must be running.
  explicit WxDialogView(const ViewNeeds& needs);
  ~WxDialogView() override;
  WxDialogView(const WxDialogView&) = delete;
  WxDialogView& operator=(const WxDialogView&) = delete;

  void connect(ViewEvents events) override { events_ = std::move(events); }
  void runModal() override;
  standins::MessagePresenter& presenter() override { return *presenter_; }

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

  ViewNeeds needs_;
  wxDialog* dialog_;
  std::map<int, wxWindow*> controls_;
  std::unique_ptr<GuiCalls> calls_;
  std::unique_ptr<WxMessagePresenter> presenter_;
  ViewEvents events_;
};

}  // namespace kesto::dialog
