// What the dialog's behaviour (GUI) sees of its window: the controls, keyed by their
// template ids, and the few things a window does besides. The wx view draws the real
// dialog; tests use a recording view.
//
// Threads: every call may come from the dialog's thread or from the run's worker. A
// call from the worker is carried out on the dialog's thread and returns once its
// effect is shown (so the engine never goes on before a report is on the screen).
// The post calls only queue and return at once, from any thread.
#pragma once

#include <optional>
#include <string>

namespace kesto::dialog {

class DialogView {
 public:
  virtual ~DialogView() = default;

  // Control state. For a combo box, text is the edit text (clock) or the selected
  // item's text (lists); for a check box or radio button, the label.
  virtual void setText(int id, const std::string& text) = 0;
  virtual std::string text(int id) const = 0;
  virtual void enable(int id, bool enabled) = 0;
  virtual bool isEnabled(int id) const = 0;
  virtual void check(int id, bool checked) = 0;  // check boxes and radio buttons
  virtual bool isChecked(int id) const = 0;

  // Combo boxes: the items, the selected index (-1: none).
  virtual void addItem(int id, const std::string& item) = 0;
  virtual void select(int id, int index) = 0;
  virtual int selection(int id) const = 0;

  // Edit fields and the clock's edit text.
  virtual void caretToEnd(int id) = 0;  // caret after the last character, scrolled into view
  virtual void selectAll(int id) = 0;   // the whole text selected

  virtual void focus(int id) = 0;
  virtual void setProgress(int id, int position) = 0;  // progress bar, 0..100
  virtual void setBold(int id) = 0;                    // the control's font at weight 700

  // The common file dialog, owned by the dialog: a save dialog or an open one, default
  // extension "hex", no initial file name, the filter below. The chosen path, or
  // nothing when the user cancels.
  virtual std::optional<std::string> chooseFile(bool save) = 0;

  // Queue a click of the button (as the platform posts a command) for the dialog's
  // thread to run after what it is doing now.
  virtual void postClick(int id) = 0;
  // Queue the dialog's private message that returns the focus to "Do It".
  virtual void postAppMessage() = 0;
  // Queue the end of the modal dialog.
  virtual void postQuit() = 0;
  // End the modal dialog (from the dialog's thread, in a button handler).
  virtual void endDialog() = 0;
};

// The file dialog's filter, as the platform's file dialog takes it.
constexpr const char* kHexFileFilter = "Hex Files (*.hex)|*.hex|All Files (*.*)|*.*||";
constexpr const char* kHexDefaultExtension = "hex";

}  // namespace kesto::dialog
