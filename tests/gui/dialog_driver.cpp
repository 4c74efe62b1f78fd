#include "tests/gui/dialog_driver.h"

#include <gtk/gtk.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <thread>

#include "kesto/dialog/control_ids.h"
#include "kesto/dialog/dialog_template.h"
#include "kesto/dialog/wx/wx_controls.h"
#include "tests/gui/x_input.h"

namespace kesto::test {
namespace {

std::string utf8(const wxString& text) {
  return std::string(text.utf8_str());
}

bool isProgramDialog(wxDialog* dialog) {
  return dynamic_cast<wxMessageDialogBase*>(dialog) == nullptr &&
         dynamic_cast<wxFileDialogBase*>(dialog) == nullptr &&
         dialog->GetTitle() == dialog::kDialogCaption;
}

// Calls fn after each frame the window's frame clock paints, as long as the window lives.
void afterEachPaint(wxWindow* window, std::function<void()> fn) {
  auto* widget = static_cast<GtkWidget*>(window->GetHandle());
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
  auto* data = new std::function<void()>(std::move(fn));
  g_signal_connect_data(
      clock, "after-paint",
      G_CALLBACK(+[](GdkFrameClock*, gpointer f) { (*static_cast<std::function<void()>*>(f))(); }),
      data, [](gpointer f, GClosure*) { delete static_cast<std::function<void()>*>(f); },
      GConnectFlags(0));
}

}  // namespace

DialogDriver::DialogDriver() {
  Register();
}
DialogDriver::~DialogDriver() {
  Unregister();
}

void DialogDriver::answer(int id) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back(id);
}

void DialogDriver::expectDialog() {
  std::lock_guard<std::mutex> lock(mutex_);
  dialog_ = nullptr;
  ended_ = false;
}

void DialogDriver::dialogReturned() {
  ended_ = true;
}

int DialogDriver::Enter(wxDialog* dialog) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
    boxes_.push_back({utf8(box->GetCaption()), utf8(box->GetMessage()),
                      box->GetMessageDialogStyle(), box->GetParent()});
    if (answers_.empty()) {
      ADD_FAILURE() << "unexpected box: " << boxes_.back().caption << ": " << boxes_.back().text;
      return wxID_OK;
    }
    const int id = answers_.front();
    answers_.pop_front();
    return id;
  }
  if (auto* chooser = dynamic_cast<wxFileDialogBase*>(dialog)) {
    if (dialog == fileDialog_) return wxID_NONE;  // its modal loop, entered once more
    fileDialogs_.push_back({chooser->HasFlag(wxFD_SAVE), utf8(chooser->GetWildcard())});
    fileDialog_ = dialog;
    return wxID_NONE;  // shown for real
  }
  if (isProgramDialog(dialog)) {
    // The theme's fades (a control enabled again greys out for a moment) would make
    // what a step sees, and the screenshot, depend on the time it is taken.
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    dialog_ = dialog;
  }
  return wxID_NONE;
}

void DialogDriver::Exit(wxDialog* dialog) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (dialog == fileDialog_) fileDialog_ = nullptr;
  if (dialog == dialog_) ended_ = true;
}

bool DialogDriver::tryOnGui(std::function<void()> fn) {
  // The step's state lives until the dialog's thread has run it, even when this
  // thread stopped waiting for it.
  struct Step {
    std::function<void()> fn;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
  };
  auto step = std::make_shared<Step>();
  step->fn = std::move(fn);
  wxTheApp->CallAfter([step] {
    step->fn();
    std::lock_guard<std::mutex> lock(step->mutex);
    step->finished = true;
    step->done.notify_all();
  });
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  std::unique_lock<std::mutex> lock(step->mutex);
  while (!step->finished) {
    if (ended()) return false;
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the dialog's thread did not run a step in " << kPatience.count() << " s";
      return false;
    }
    step->done.wait_for(lock, std::chrono::milliseconds(10));
  }
  return true;
}

void DialogDriver::onGui(std::function<void()> fn) {
  if (!tryOnGui(std::move(fn))) ADD_FAILURE() << "the dialog ended before the step";
}

bool DialogDriver::waitEnded() {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!ended_) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the dialog did not end in " << kPatience.count() << " s";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void DialogDriver::exit() {
  click(dialog::IDCANCEL);
  waitEnded();
}

void DialogDriver::endIfOpen() {
  tryOnGui([this] {
    wxDialog* dialog = dialog_;
    if (dialog != nullptr && dialog->IsModal()) {
      ADD_FAILURE() << "the script left the dialog open";
      dialog->EndModal(wxID_CANCEL);
    }
  });
}

bool DialogDriver::waitShown() {
  // Shown, then one frame painted after that.
  const bool shown =
      waitUntil([this] { return dialog_ != nullptr && dialog_.load()->IsShownOnScreen(); },
                "the dialog on the screen");
  return shown && waitPainted();
}

bool DialogDriver::waitPainted() {
  auto painted = std::make_shared<std::atomic<bool>>(false);
  onGui([this, painted] {
    afterEachPaint(dialog_, [painted] { *painted = true; });
    dialog_.load()->Refresh();
  });
  return waitUntil([painted] { return painted->load(); }, "a painted frame");
}

DialogDriver::Wait DialogDriver::poll(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    if (ended()) return Wait::ended;
    auto held = std::make_shared<bool>(false);
    if (!tryOnGui([condition, held] { *held = condition(); })) {
      return ended() ? Wait::ended : Wait::timedOut;
    }
    if (*held) return Wait::held;
    if (std::chrono::steady_clock::now() > deadline) return Wait::timedOut;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool DialogDriver::waitUntil(std::function<bool()> condition, const char* what) {
  switch (poll(condition)) {
    case Wait::held:
      return true;
    case Wait::ended:
      ADD_FAILURE() << "the dialog ended while waiting for " << what;
      return false;
    case Wait::timedOut:
      ADD_FAILURE() << what << " did not come in " << kPatience.count() << " s";
      return false;
  }
  return false;
}

void DialogDriver::waitInputHandled() {
  // The input's events in the toolkit's queue, then that queue worked off: the
  // handlers they call have run, or a modal loop one of them opened runs. Input
  // that ends the dialog leaves nothing to wait for.
  if (!tryOnGui([] { fetchServerEvents(); })) return;
  if (poll([] { return queuedEventsHandled(); }) == Wait::timedOut) {
    ADD_FAILURE() << "the toolkit did not handle the input in " << kPatience.count() << " s";
  }
}

void DialogDriver::click(int id) {
  onGui([this, id] {
    const wxRect area = control(id)->GetScreenRect();
    sendClick(area.x + area.width / 2, area.y + area.height / 2);
  });
  waitInputHandled();
}

void DialogDriver::keys(const std::string& what, std::function<bool()> send) {
  // Keys go to the window with the server's keyboard focus, which here is no window
  // manager's to give.
  onGui([this] { sendKeyboardTo(dialog_); });
  waitUntil(
      [this] { return gtk_window_has_toplevel_focus(GTK_WINDOW(dialog_.load()->GetHandle())); },
      "the keyboard focus on the dialog");
  onGui([&] {
    if (!send()) ADD_FAILURE() << "no key without a modifier gives " << what;
  });
  waitInputHandled();
}

void DialogDriver::press(const std::string& keyName) {
  keys(keyName, [keyName] { return sendKey(keyName); });
}

void DialogDriver::type(const std::string& text) {
  keys(text, [text] { return sendText(text); });
}

void DialogDriver::chooseInFileDialog(const std::string& path) {
  auto chooser = [this] {
    std::lock_guard<std::mutex> lock(mutex_);
    return fileDialog_ != nullptr && fileDialog_->IsShownOnScreen()
               ? GTK_FILE_CHOOSER(fileDialog_->GetHandle())
               : nullptr;
  };
  if (!waitUntil([&] { return chooser() != nullptr; }, "the file dialog on the screen")) return;
  if (path.empty()) {
    onGui([&] { gtk_dialog_response(GTK_DIALOG(chooser()), GTK_RESPONSE_CANCEL); });
    return;
  }
  const wxFileName name(wxString::FromUTF8(path));
  onGui([&] {
    if (gtk_file_chooser_get_action(chooser()) == GTK_FILE_CHOOSER_ACTION_SAVE) {
      gtk_file_chooser_set_current_folder(chooser(), name.GetPath().utf8_str());
      gtk_file_chooser_set_current_name(chooser(), name.GetFullName().utf8_str());
    } else {
      gtk_file_chooser_set_filename(chooser(), path.c_str());
    }
  });
  // The chooser takes a name once it has read the folder, in the background.
  waitUntil(
      [&] {
        gchar* chosen = gtk_file_chooser_get_filename(chooser());
        const bool taken = chosen != nullptr && path == chosen;
        g_free(chosen);
        return taken;
      },
      "the file dialog taking the name");
  onGui([&] { gtk_dialog_response(GTK_DIALOG(chooser()), GTK_RESPONSE_ACCEPT); });
}

wxWindow* DialogDriver::control(int id) const {
  wxWindow* w = wxWindow::FindWindowByName(dialog::controlName(id), dialog_);
  if (w == nullptr) ADD_FAILURE() << "no control " << id;
  return w;
}

std::string DialogDriver::label(int id) const {
  wxWindow* w = control(id);
  if (auto* entry = dynamic_cast<wxTextEntry*>(w)) return utf8(entry->GetValue());
  if (auto* text = dynamic_cast<wxStaticText*>(w)) return utf8(text->GetLabelText());
  return utf8(w->GetLabel());
}

void DialogDriver::recordFrames() {
  afterEachPaint(dialog_, [this] {
    auto* gauge = static_cast<wxGauge*>(control(dialog::IDC_PROGRESS));
    PaintedFrame frame{gauge->GetValue(), label(dialog::IDC_STATUS)};
    std::lock_guard<std::mutex> lock(mutex_);
    if (frames_.empty() || frames_.back().progress != frame.progress ||
        frames_.back().status != frame.status) {
      frames_.push_back(frame);
    }
  });
}

std::vector<AnsweredBox> DialogDriver::boxes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return boxes_;
}

std::vector<OpenedFileDialog> DialogDriver::fileDialogs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fileDialogs_;
}

std::vector<PaintedFrame> DialogDriver::frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_;
}

}  // namespace kesto::test
