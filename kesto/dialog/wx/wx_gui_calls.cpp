#include "kesto/dialog/wx/wx_gui_calls.h"

#include <gtk/gtk.h>
#include <wx/window.h>

namespace kesto::dialog {
namespace {

// A waiter released by the next frame the window's frame clock paints.
struct PaintAck {
  std::shared_ptr<GuiCalls::Shared> shared;
  std::shared_ptr<GuiCalls::Waiter> waiter;
  GdkFrameClock* clock = nullptr;
  gulong handler = 0;
};

void afterPaint(GdkFrameClock*, gpointer data) {
  auto* ack = static_cast<PaintAck*>(data);
  ack->waiter->finish(*ack->shared);
  g_signal_handler_disconnect(ack->clock, ack->handler);  // deletes ack
}

void deleteAck(gpointer data, GClosure*) {
  delete static_cast<PaintAck*>(data);
}

// Releases the waiter once the window has been painted again; at once when the
// window is not on the screen, where no frame would come.
void ackAfterPaint(wxWindow* window, std::shared_ptr<GuiCalls::Shared> shared,
                   std::shared_ptr<GuiCalls::Waiter> waiter) {
  auto* widget = static_cast<GtkWidget*>(window->GetHandle());
  GdkFrameClock* clock = widget != nullptr && gtk_widget_get_mapped(widget)
                             ? gtk_widget_get_frame_clock(widget)
                             : nullptr;
  if (clock == nullptr) {
    waiter->finish(*shared);
    return;
  }
  auto* ack = new PaintAck{std::move(shared), std::move(waiter), clock, 0};
  ack->handler = g_signal_connect_data(clock, "after-paint", G_CALLBACK(afterPaint), ack, deleteAck,
                                       GConnectFlags(0));
  gtk_widget_queue_draw(widget);
}

}  // namespace

void GuiCalls::Waiter::finish(Shared& shared) {
  std::lock_guard<std::mutex> lock(shared.mutex);
  done = true;
  shared.changed.notify_all();
}

GuiCalls::GuiCalls(wxWindow* window) : window_(window), guiThread_(std::this_thread::get_id()) {}

void GuiCalls::show(std::function<void()> fn) {
  if (onGuiThread()) {
    fn();
    return;
  }
  auto waiter = std::make_shared<Waiter>();
  queueAndWait(waiter, [window = window_, shared = shared_, waiter, fn = std::move(fn)] {
    fn();
    ackAfterPaint(window, shared, waiter);
  });
}

void GuiCalls::post(std::function<void()> fn) {
  window_->CallAfter([shared = shared_, fn = std::move(fn)] {
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      if (shared->stopped) return;
    }
    fn();
  });
}

void GuiCalls::queueAndWait(const std::shared_ptr<Waiter>& waiter, std::function<void()> work) {
  std::unique_lock<std::mutex> lock(shared_->mutex);
  if (shared_->stopped) return;
  lock.unlock();
  post(std::move(work));
  lock.lock();
  shared_->changed.wait(lock, [&] { return waiter->done || shared_->stopped; });
}

void GuiCalls::stop() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->stopped = true;
  shared_->changed.notify_all();
}

}  // namespace kesto::dialog
