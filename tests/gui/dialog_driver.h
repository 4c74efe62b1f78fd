// Drives the real programming dialog in this process as a user would: a script runs
// on a thread of its own while the dialog's thread runs the modal loop; each step is
// carried out on the dialog's thread. Message boxes are answered as scripted; a file
// dialog opens for real and is answered through the toolkit.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/modalhook.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class wxDialog;
class wxWindow;

namespace kesto::test {

struct AnsweredBox {
  std::string caption;
  std::string text;
  long style;
  wxWindow* owner;
};

struct OpenedFileDialog {
  bool save;
  std::string wildcard;
};

// What one painted frame of the dialog showed.
struct PaintedFrame {
  int progress;
  std::string status;
};

class DialogDriver : public wxModalDialogHook {
 public:
  DialogDriver();
  ~DialogDriver() override;

  // The answer (wxID_OK, wxID_YES ...) to the next message box; past the scripted
  // ones a box is answered with wxID_OK and the test fails.
  void answer(int id);

  // Before a dialog is opened: the steps from now on are for it.
  void expectDialog();

  // --- From the script thread.
  // Waits until the programming dialog is on the screen and painted; false when it
  // ended first.
  bool waitShown();
  // Runs fn on the dialog's thread and hands back its value; `otherwise` (and a
  // failure) when the dialog has ended.
  template <typename R>
  R onGui(std::function<R()> fn, R otherwise = R());
  void onGui(std::function<void()> fn);
  // Waits until the dialog has been painted once more; false when it ended first.
  bool waitPainted();
  // Repeats the check on the dialog's thread until it holds; false when the dialog
  // ended first.
  bool waitUntil(std::function<bool()> condition);
  // Waits until the dialog has ended.
  void waitEnded();
  // Clicks "Exit" and waits until the dialog has ended.
  void exit();
  // Ends the dialog when the script has left it open, and says so.
  void endIfOpen();
  bool ended() const { return ended_; }
  // A mouse click at the middle of the control.
  void click(int id);
  // A key pressed and released, and text typed, where the keyboard focus is.
  void press(int keyCode);
  void type(const std::string& text);
  // Waits for the file dialog, then chooses path in it (or cancels when empty).
  void chooseInFileDialog(const std::string& path);

  // --- On the dialog's thread.
  wxWindow* control(int id) const;
  std::string label(int id) const;  // the text a control shows
  // Records what each painted frame showed, from now on.
  void recordFrames();

  // --- After the dialog has ended.
  std::vector<AnsweredBox> boxes() const;
  std::vector<OpenedFileDialog> fileDialogs() const;
  std::vector<PaintedFrame> frames() const;

  wxDialog* dialog() const { return dialog_; }

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog* dialog) override;

 private:
  // Runs fn on the dialog's thread; false when the dialog ended first.
  bool tryOnGui(std::function<void()> fn);

  mutable std::mutex mutex_;
  std::deque<int> answers_;
  std::vector<AnsweredBox> boxes_;
  std::vector<OpenedFileDialog> fileDialogs_;
  std::vector<PaintedFrame> frames_;
  wxDialog* fileDialog_ = nullptr;
  std::atomic<wxDialog*> dialog_{nullptr};
  std::atomic<bool> ended_{false};
};

template <typename R>
R DialogDriver::onGui(std::function<R()> fn, R otherwise) {
  auto value = std::make_shared<R>(otherwise);
  if (!tryOnGui([value, fn] { *value = fn(); })) {
    ADD_FAILURE() << "the dialog ended before the step";
    return otherwise;
  }
  return *value;
}

}  // namespace kesto::test
