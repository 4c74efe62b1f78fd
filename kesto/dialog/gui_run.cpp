// The dialog's actions: the device information query, "Do It" and the run's worker,
// on the library's run; the dialog is the run's sink.
#include <cstdlib>

#include "kesto/dialog/control_ids.h"
#include "kesto/dialog/gui.h"
#include "kesto/dialog/gui_texts.h"
#include "kesto/dialog/settings.h"
#include "platform/clock.h"
#include "standins/message_box.h"

namespace kesto::dialog {
namespace {

constexpr int kFlashTestPasses = 16;
constexpr uint32_t kUnattendedCloseMs = 1000;

// The action code each radio button runs, in the order they are asked.
struct RadioAction {
  int id;
  int action;
};
constexpr RadioAction kRadioActions[] = {
    {IDC_PROGRAM_VERIFY, KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY},
    {IDC_PROGRAM, KESTO_ACTION_PROGRAM},
    {IDC_VERIFY, KESTO_ACTION_VERIFY},
    {IDC_READ, KESTO_ACTION_READ},
    {IDC_FLASH_TEST, KESTO_ACTION_FLASH_TEST},
};

}  // namespace

void GUI::deviceInformationQuery() {
  const std::optional<float> mhz = clockCheck();
  if (!mhz) return;
  run::queryDevice(selectedPort(), *mhz, *this, nullptr);
}

std::optional<run::Request> GUI::request() {
  run::Request r;
  const std::optional<float> mhz = clockCheck();
  if (!mhz) return std::nullopt;
  r.clockMHz = *mhz;
  for (const RadioAction& radio : kRadioActions) {
    if (view_.isChecked(radio.id)) {
      r.action = radio.action;
      break;
    }
  }
  if (r.action == 0) {
    standins::messageBox(texts::kNoAction, texts::kInputError, standins::kMbIconError);
    return std::nullopt;
  }
  if (r.action != KESTO_ACTION_FLASH_TEST) {
    const std::optional<std::string> file = fileFieldText();
    if (!file) return std::nullopt;
    r.hexFile = *file;
  }
  r.portNumber = selectedPort();
  r.lockFlags = (view_.isChecked(IDC_BOOT_BLOCK) ? KESTO_LOCK_BOOT_BLOCK : 0) |
                (view_.isChecked(IDC_READ_PROTECT) ? KESTO_LOCK_READ : 0) |
                (view_.selection(IDC_PROTECTION) << KESTO_LOCK_WRITE_SIZE_SHIFT);
  r.flashTestPasses = kFlashTestPasses;
  // Unattended, nobody is there to decide about a file without data.
  r.refuseEmptyFile = start_.unattended != 0;
  return r;
}

void GUI::runStart() {
  failed_ = false;
  const std::optional<run::Request> r = request();
  std::unique_ptr<run::Job> job = r ? run::Job::prepare(*r, *this) : nullptr;
  if (!job) {
    failed_ = true;
    return;
  }
  run::RunSink& sink = *this;
  auto portRun = std::make_unique<run::PortRun>(*job, sink, r->portNumber);
  if (portRun->check()) {
    failed_ = true;
    return;
  }
  setBusy(true);
  view_.focus(IDCANCEL);
  failed_ = false;
  // A worker that is still here has passed its last use of the view.
  if (worker_.joinable()) worker_.join();
  job_ = std::move(job);
  portRun_ = std::move(portRun);
  worker_ = std::thread(&GUI::work, this);
}

void GUI::work() {
  portRun_->execute();
  portRun_.reset();
  job_.reset();
  endRun();
}

void GUI::endRun() {
  showIdle();
  if (start_.unattended != 0) {
    view_.enable(IDOK, false);
    view_.enable(IDCANCEL, false);
  }
  // Cleared only after the worker's last call into the view: from here on the
  // dialog's thread may join it without waiting on a call it would have to serve.
  busy_ = false;
  view_.postAppMessage();
  if (start_.unattended != 0) {
    platform::clock().sleepMs(kUnattendedCloseMs);
    view_.postQuit();
  }
}

// ---- The run's sink --------------------------------------------------------------

void GUI::status(const std::string& text) {
  view_.setText(IDC_STATUS, text);
}

void GUI::position(int percent) {
  view_.setProgress(IDC_PROGRESS, percent);
}

bool GUI::progress(const char* text, int percent) {
  view_.setText(IDC_STATUS, text);
  view_.setProgress(IDC_PROGRESS, percent);
  return !abort_.exchange(false);
}

bool GUI::ask(run::Question question, const std::string& caption, const std::string& text) {
  if (question == run::Question::kReadLocked) {
    return standins::messageBox(text, caption, standins::kMbYesNo | standins::kMbIconError) ==
           standins::kIdYes;
  }
  return standins::messageBox(text, caption, standins::kMbOkCancel | standins::kMbIconQuestion) ==
         standins::kIdOk;
}

void GUI::problem(run::Input input, const std::string& caption, const std::string& text,
                  unsigned style) {
  standins::messageBox(text, caption, style);
  if (input == run::Input::kFile || input == run::Input::kFormat) view_.selectAll(IDC_HEXFILE);
  if (input == run::Input::kClock) view_.selectAll(IDC_CLOCK);
}

void GUI::port(int, int) {}

void GUI::queryBegins() {
  // A query of its own makes the dialog busy; the refresh at the end of a run finds it so.
  queryOwnsBusy_ = !busy_;
  if (queryOwnsBusy_) setBusy(true);
}

void GUI::queryEnds() {
  if (queryOwnsBusy_) setBusy(false);
  queryOwnsBusy_ = false;
}

void GUI::device(const run::DeviceReport& report) {
  lockStatus(report.lockStatus);
  view_.setText(IDC_DEVICE_ID, report.deviceId);
}

void GUI::lockStatus(const std::array<std::string, 2>& lines) {
  view_.setText(IDC_LOCK_STATUS, lines[0] + "\r\n" + lines[1]);
}

void GUI::skippedText(long, long) {}

void GUI::ended(run::Outcome outcome, uint32_t code, const std::string& message) {
  const run::Request& r = job_->request();
  if (outcome == run::Outcome::kSucceeded) {
    if (r.action != KESTO_ACTION_FLASH_TEST) {
      storeSettings(r.hexFile, selectedPort(), r.clockMHz);
    }
    return;
  }
  failed_ = true;
  // A stop is the user's own doing, and unattended nobody is there to read a box; the
  // status line tells in every case.
  if (code != KESTO_RESULT_SUCCESS && code != KESTO_RESULT_STOPPED && start_.unattended == 0) {
    standins::messageBox(message, texts::kError, standins::kMbIconError);
  }
}

void GUI::finished(run::Outcome outcome, uint32_t, const std::string&) {
  if (outcome != run::Outcome::kSucceeded) failed_ = true;
}

}  // namespace kesto::dialog
