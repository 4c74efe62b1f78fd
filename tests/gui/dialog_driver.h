// Drives the real programming dialog in this process as a user would: a script runs
// on a thread of its own while the dialog's thread runs the modal loop; each step is
// carried out on the dialog's thread. Clicks and keys go through the X server and are
// waited for until the toolkit has handled them, so a step sees their effect. Message
// boxes are answered as scripted; a file dialog opens for real and is answered through
// the toolkit. Every wait is bounded: one that runs out fails the test and says what
// did not come.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/modalhook.h>

#include <atomic>
#include <chrono>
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
  // How long a wait lasts before it fails: far beyond what any step takes on a
  // loaded machine, well within the test's own time limit.
  static constexpr std::chrono::seconds kPatience{30};

  DialogDriver();
  ~DialogDriver() override;

  // The answer (wxID_OK, wxID_YES ...) to the next message box; past the scripted
  // ones a box is answered with wxID_OK and the test fails.
  void answer(int id);

  // Before a dialog is opened: the steps from now on are for it.
  void expectDialog();
  // After the dialog call has returned, even when no dialog was shown at all.
  void dialogReturned();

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
  // Repeats the check on the dialog's thread until it holds; false (and a failure
  // naming what) when the dialog ended first or the check did not hold in time.
  bool waitUntil(std::function<bool()> condition, const char* what = "the awaited state");
  // Waits until the dialog has ended; false (and a failure) when it stayed.
  bool waitEnded();
  // Clicks "Exit" and waits until the dialog has ended.
  void exit();
  // Ends the dialog when the script has left it open, and says so.
  void endIfOpen();
  bool ended() const { return ended_; }
  // A mouse click at the middle of the control.
  void click(int id);
  // A key pressed and released ("Return", "Escape"), and text typed, where the
  // dialog's keyboard focus is.
  void press(const std::string& keyName);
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
  enum class Wait { held, ended, timedOut };

  // Runs fn on the dialog's thread; false when the dialog ended first or the thread
  // did not run it in time (which fails).
  bool tryOnGui(std::function<void()> fn);
  // Repeats the check on the dialog's thread until it holds, the dialog ends or the
  // time is up.
  Wait poll(const std::function<bool()>& condition);
  // Waits until the toolkit has handled the input sent so far.
  void waitInputHandled();
  // Gives the dialog the keyboard, then sends the keys send gives on the dialog's thread.
  void keys(const std::string& what, std::function<bool()> send);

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
