/*
 * Plays the dialog's window for tests: control states sit in a map guarded by one mutex, and one
 * queue carries clicks, messages and a worker's calls to the thread that runs the loop. Control
 * setters wrap their change in onLoop, which runs it at once or queues it and blocks until serve
 * has carried it out; getters return copies taken under the mutex. That mutex is not recursive, so
 * dialog handlers, tasks and the text hook run with it released. A dialog must be attached before
 * a click or message is served.
 */
#include "tests/dialog/recording_view.h"

#include "kesto/dialog/control_ids.h"
#include "kesto/dialog/dialog_template.h"

namespace kesto::test {

using dialog::ControlKind;

RecordingView::RecordingView() {
  for (size_t i = 0; i < dialog::kControlCount; ++i) {
    const dialog::ControlTemplate& control = dialog::kControls[i];
    // Labels share this id, so one map entry could not tell them apart.
    if (control.id == dialog::IDC_STATIC) continue;
    controls_[control.id].text = control.text != nullptr ? control.text : "";
  }
}

RecordingView::~RecordingView() = default;

ControlState& RecordingView::at(int id) {
  // Indexing creates a default entry for an id the template lacks, so setters accept such ids too.
  return controls_[id];
}

void RecordingView::onLoop(const std::function<void()>& f) {
  std::unique_lock lock(mutex_);
  // The loop's own thread must not queue here: it would wait for an event that only it can serve.
  if (!looping_ || std::this_thread::get_id() == loopThread_) {
    lock.unlock();
    f();
    return;
  }
  bool done = false;
  // The event points at a flag on the caller's stack; the wait below keeps that flag alive until
  // serve has set it.
  queue_.push_back({Event::task, 0, f, &done});
  // The loop and blocked callers wait on the same condition variable for different things, so
  // waking just one could wake the wrong one.
  wake_.notify_all();
  wake_.wait(lock, [&] { return done; });
}

void RecordingView::post(Event event) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(event));
  wake_.notify_all();
}

void RecordingView::serve(Event& event) {
  switch (event.kind) {
    case Event::click:
      // A posted click goes straight to the handler: unlike userClick, it changes no radio button
      // or check box.
      gui_->onCommand(event.id);
      break;
    case Event::appMessage:
      gui_->onAppMessage();
      {
        std::lock_guard lock(mutex_);
        // Counted after the handler has returned, so press sees the run as ended only once the
        // dialog has dealt with the message.
        ++appMessages_;
      }
      break;
    case Event::quit: {
      std::lock_guard lock(mutex_);
      ended_ = true;
      break;
    }
    case Event::task:
      event.work();
      {
        // Set under the mutex, so the waiting caller cannot miss the change between testing the
        // flag and going to sleep.
        std::lock_guard lock(mutex_);
        *event.done = true;
      }
      wake_.notify_all();
      break;
  }
}

void RecordingView::runUntil(const std::function<bool()>& done) {
  std::unique_lock lock(mutex_);
  looping_ = true;
  loopThread_ = std::this_thread::get_id();
  while (!ended_) {
    if (queue_.empty()) {
      // Asked only when the queue is empty, and with mutex_ held: the predicate may read guarded
      // fields but must not call a view method that locks.
      if (done()) break;
      wake_.wait(lock, [&] { return !queue_.empty(); });
      continue;
    }
    Event event = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    serve(event);
    lock.lock();
  }
  // The flag is cleared and the queue emptied under one hold of the lock. A worker's call
  // therefore either lands in the queue taken here or finds no loop and runs itself; with a gap
  // between the two steps its caller could wait forever.
  looping_ = false;
  // A worker's calls queued before the loop stopped are carried out; later ones run at
  // once. Queued clicks and messages die with the loop, as with a real dialog's.
  std::deque<Event> left;
  left.swap(queue_);
  lock.unlock();
  for (Event& event : left) {
    if (event.kind == Event::task) serve(event);
  }
}

void RecordingView::userClick(int id) {
  const dialog::ControlTemplate* control = dialog::findControl(id);
  {
    std::lock_guard lock(mutex_);
    if (control != nullptr && control->kind == ControlKind::radioButton) {
      // All radio buttons of the template are treated as a single group.
      for (size_t i = 0; i < dialog::kControlCount; ++i) {
        if (dialog::kControls[i].kind == ControlKind::radioButton) {
          at(dialog::kControls[i].id).checked = false;
        }
      }
      at(id).checked = true;
    } else if (control != nullptr && control->kind == ControlKind::checkBox) {
      at(id).checked = !at(id).checked;
    }
  }
  gui_->onCommand(id);
}

bool RecordingView::press(int id) {
  // An id without an entry reads as enabled, the default of ControlState, and is not dropped.
  if (!enabled(id)) return false;
  int messagesBefore = 0;
  {
    std::lock_guard lock(mutex_);
    // Marked as looping before the click, because the handler may start a worker whose calls must
    // queue from the first one on instead of running on the worker's thread.
    looping_ = true;
    loopThread_ = std::this_thread::get_id();
    messagesBefore = appMessages_;
  }
  userClick(id);
  // The worker cannot leave the busy state without the loop, so busy now means a run
  // started, and it has ended once its private message has been served.
  const bool runStarted = gui_->busy();
  // With 0 messages before, a started run is over when the count reaches 1; without a run the loop
  // just empties the queue.
  runUntil([&] { return !runStarted || appMessages_ > messagesBefore; });
  return true;
}

void RecordingView::runModal() {
  runUntil([] { return false; });
}

void RecordingView::runPosted() {
  runUntil([this] { return !gui_->busy(); });
}

ControlState RecordingView::control(int id) const {
  std::lock_guard lock(mutex_);
  // Looked up with find, since indexing would insert an entry and cannot be used on a const map.
  const auto found = controls_.find(id);
  return found != controls_.end() ? found->second : ControlState{};
}

int RecordingView::focused() const {
  std::lock_guard lock(mutex_);
  return focused_;
}

std::vector<std::string> RecordingView::statusTexts() const {
  std::lock_guard lock(mutex_);
  return statusTexts_;
}

std::vector<int> RecordingView::progressPositions() const {
  std::lock_guard lock(mutex_);
  return progressPositions_;
}

std::vector<bool> RecordingView::fileDialogs() const {
  std::lock_guard lock(mutex_);
  return fileDialogs_;
}

bool RecordingView::ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

int RecordingView::appMessages() const {
  std::lock_guard lock(mutex_);
  return appMessages_;
}

std::vector<int> RecordingView::postedClicks() const {
  std::lock_guard lock(mutex_);
  return postedClicks_;
}

void RecordingView::chooseNext(std::optional<std::string> path) {
  std::lock_guard lock(mutex_);
  fileAnswers_.push_back(std::move(path));
}

void RecordingView::setText(int id, const std::string& text) {
  onLoop([&] {
    {
      std::lock_guard lock(mutex_);
      at(id).text = text;
      at(id).caretAtEnd = false;
      at(id).allSelected = false;
      if (id == dialog::IDC_STATUS) statusTexts_.push_back(text);
    }
    // Called with the mutex released, so the hook may read controls and post clicks.
    if (onText) onText(id, text);
  });
}

std::string RecordingView::text(int id) const {
  return control(id).text;
}

void RecordingView::enable(int id, bool enabled) {
  onLoop([&] {
    std::lock_guard lock(mutex_);
    at(id).enabled = enabled;
  });
}

bool RecordingView::isEnabled(int id) const {
  return control(id).enabled;
}

void RecordingView::check(int id, bool checked) {
  onLoop([&] {
    std::lock_guard lock(mutex_);
    at(id).checked = checked;
  });
}

bool RecordingView::isChecked(int id) const {
  return control(id).checked;
}

void RecordingView::addItem(int id, const std::string& item) {
  onLoop([&] {
    std::lock_guard lock(mutex_);
    at(id).items.push_back(item);
  });
}

void RecordingView::select(int id, int index) {
  onLoop([&] {
    std::lock_guard lock(mutex_);
    ControlState& control = at(id);
    // With 3 items, indexes 0 to 2 are valid; 3 or -1 clears both the selection and the text.
    const bool valid = index >= 0 && static_cast<size_t>(index) < control.items.size();
    control.selection = valid ? index : -1;
    control.text = valid ? control.items[static_cast<size_t>(index)] : "";
  });
}

int RecordingView::selection(int id) const {
  return control(id).selection;
}

void RecordingView::caretToEnd(int id) {
  onLoop([&] {
    std::lock_guard lock(mutex_);
    at(id).caretAtEnd = true;
    at(id).allSelected = false;
  });
}

void RecordingView::selectAll(int id) {
  onLoop([&] {
    std::lock_guard lock(mutex_);
    at(id).allSelected = true;
    at(id).caretAtEnd = false;
  });
}

void RecordingView::focus(int id) {
  onLoop([&] {
    std::lock_guard lock(mutex_);
    focused_ = id;
  });
}

void RecordingView::setProgress(int id, int position) {
  onLoop([&] {
    std::lock_guard lock(mutex_);
    at(id).progress = position;
    progressPositions_.push_back(position);
  });
}

void RecordingView::setBold(int id) {
  onLoop([&] {
    std::lock_guard lock(mutex_);
    at(id).bold = true;
  });
}

std::optional<std::string> RecordingView::chooseFile(bool save) {
  std::optional<std::string> chosen;
  onLoop([&] {
    std::lock_guard lock(mutex_);
    fileDialogs_.push_back(save);
    if (!fileAnswers_.empty()) {
      chosen = fileAnswers_.front();
      fileAnswers_.pop_front();
    }
  });
  return chosen;
}

void RecordingView::postClick(int id) {
  {
    std::lock_guard lock(mutex_);
    // Recorded on posting, so a click that the loop never gets to serve is listed as well.
    postedClicks_.push_back(id);
  }
  post({Event::click, id, {}, nullptr});
}

void RecordingView::postAppMessage() {
  post({Event::appMessage, 0, {}, nullptr});
}

void RecordingView::postQuit() {
  post({Event::quit, 0, {}, nullptr});
}

void RecordingView::endDialog() {
  std::lock_guard lock(mutex_);
  // The loop tests this flag between events, so a handler that ends the dialog still runs to its
  // end.
  ended_ = true;
}

LoopPresenter::LoopPresenter(RecordingView& view)
    : view_(view), next_(standins::installPresenter(this)) {}

LoopPresenter::~LoopPresenter() {
  // Puts the earlier presenter back, so nested instances must be destroyed in reverse order of
  // their creation.
  standins::installPresenter(next_);
}

int LoopPresenter::present(const std::string& text, const std::string& caption, unsigned style) {
  int button = 0;
  // The caller blocks in onLoop until the box is answered, so button is set before it is returned.
  view_.onLoop([&] { button = next_->present(text, caption, style); });
  return button;
}

void LoopPresenter::beep(unsigned type) {
  view_.onLoop([&] { next_->beep(type); });
}

}  // namespace kesto::test
