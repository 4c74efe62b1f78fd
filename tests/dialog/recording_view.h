// A dialog view for tests: records the state of every control by id and runs a small
// modal loop on the test's thread. Posted clicks, the private message and calls from
// the run's worker are served by that loop in the order they come, and a worker's
// call returns once the loop has carried it out, as the real view does. Message
// boxes from the worker are brought to the loop the same way.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kesto/dialog/dialog_view.h"
#include "kesto/dialog/gui.h"
#include "standins/message_box.h"

namespace kesto::test {

struct ControlState {
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::vector<std::string> items;
  int selection = -1;
  bool caretAtEnd = false;
  bool allSelected = false;
  int progress = 0;
  bool bold = false;
};

class RecordingView : public dialog::DialogView {
 public:
  // Every control of the template, with its template text.
  RecordingView();
  ~RecordingView() override;

  // The dialog whose handlers the loop calls.
  void attach(dialog::GUI& gui) { gui_ = &gui; }

  // A user's click: dropped (false) when the control is disabled; else the toolkit's
  // own part (a radio button checked, its group unchecked; a check box toggled), the
  // dialog's handler, and the loop until the dialog is idle again, after the end of a
  // run it started.
  bool press(int id);
  // Runs the loop until the dialog ends (posted quit or end of dialog).
  void runModal();
  // Serves what the dialog posted itself, for starts that run nothing.
  void runPosted();

  // What the test looks at.
  ControlState control(int id) const;
  bool enabled(int id) const { return control(id).enabled; }
  int focused() const;
  std::vector<std::string> statusTexts() const;  // every text the status line showed
  std::vector<int> progressPositions() const;    // every position the progress bar took
  std::vector<bool> fileDialogs() const;         // save (true) or open, each one opened
  bool ended() const;
  int appMessages() const;
  std::vector<int> postedClicks() const;  // every click the dialog posted itself

  // Answers for the next file dialogs, in order; past them a file dialog is cancelled.
  void chooseNext(std::optional<std::string> path);
  // Called on the loop's thread after a control's text was set.
  std::function<void(int id, const std::string& text)> onText;

  // DialogView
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

  // Carries f out on the loop's thread: at once when called there or while no loop
  // runs, else queued, returning when done.
  void onLoop(const std::function<void()>& f);

 private:
  struct Event {
    enum Kind { click, appMessage, quit, task } kind;
    int id = 0;
    std::function<void()> work;
    bool* done = nullptr;
  };

  void post(Event event);
  // Serves events until done() holds with nothing queued, or the dialog ends.
  void runUntil(const std::function<bool()>& done);
  void serve(Event& event);
  ControlState& at(int id);  // with mutex_ held
  void userClick(int id);

  dialog::GUI* gui_ = nullptr;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Event> queue_;
  std::thread::id loopThread_;
  bool looping_ = false;
  bool ended_ = false;
  int appMessages_ = 0;
  int focused_ = 0;
  std::map<int, ControlState> controls_;
  std::vector<std::string> statusTexts_;
  std::vector<int> progressPositions_;
  std::vector<bool> fileDialogs_;
  std::vector<int> postedClicks_;
  std::deque<std::optional<std::string>> fileAnswers_;
};

// Hands every message box to the loop's thread and there to the presenter installed
// before it (the test's scripted one). Installs itself for its lifetime.
class LoopPresenter : public standins::MessagePresenter {
 public:
  explicit LoopPresenter(RecordingView& view);
  ~LoopPresenter() override;
  int present(const std::string& text, const std::string& caption, unsigned style) override;
  void beep(unsigned type) override;

 private:
  RecordingView& view_;
  standins::MessagePresenter* next_;
};

}  // namespace kesto::test
