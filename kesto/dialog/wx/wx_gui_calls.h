// Carries calls from any thread to the dialog's thread. A call from another thread is
// queued to the dialog's event loop and waited for until it has run, or until stop()
// says that the dialog's thread serves its loop no more (the modal loop ended, or it
// is about to join the caller), which releases the caller instead of holding it for
// ever.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class wxWindow;

namespace kesto::dialog {

class GuiCalls {
 public:
  // Calls go to the event loop serving window, which was created on this thread.
  explicit GuiCalls(wxWindow* window);
  GuiCalls(const GuiCalls&) = delete;
  GuiCalls& operator=(const GuiCalls&) = delete;

  // Runs fn on the dialog's thread; from another thread returns once the window has
  // been painted with fn's effect.
  void show(std::function<void()> fn);
  // Runs fn on the dialog's thread and hands back its value; from another thread
  // `otherwise` when the dialog stopped serving calls first.
  template <typename R>
  R get(std::function<R()> fn, R otherwise = R());
  // Queues fn for the dialog's thread; returns at once, from any thread.
  void post(std::function<void()> fn);

  // Calls are served no more; every waiting caller goes on.
  void stop();

  // What a waiting caller and the dialog's thread share.
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool stopped = false;
  };
  struct Waiter {
    bool done = false;  // guarded by Shared::mutex
    void finish(Shared& shared);
  };

 private:
  bool onGuiThread() const { return std::this_thread::get_id() == guiThread_; }
  // Queues work (which finishes the waiter) and waits until it is finished or stopped.
  void queueAndWait(const std::shared_ptr<Waiter>& waiter, std::function<void()> work);

  wxWindow* window_;
  std::thread::id guiThread_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

template <typename R>
R GuiCalls::get(std::function<R()> fn, R otherwise) {
  if (onGuiThread()) return fn();
  auto waiter = std::make_shared<Waiter>();
  auto value = std::make_shared<std::optional<R>>();
  queueAndWait(waiter, [shared = shared_, waiter, value, fn = std::move(fn)] {
    R result = fn();
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      *value = std::move(result);
    }
    waiter->finish(*shared);
  });
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return value->has_value() ? std::move(**value) : otherwise;
}

}  // namespace kesto::dialog
