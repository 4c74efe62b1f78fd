// The programming dialog's behaviour: its state, the enable rules, the checks of its
// fields, the remembered settings, the actions and the run's worker thread. It speaks
// to its controls only through a DialogView.
//
// Threads: the constructor, onInitDialog, onCommand, onAppMessage and finish run on the
// dialog's thread. A run's worker reaches the controls only through the view. The busy
// flag, the abort request and the failure flag are atomic.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "kesto/dialog/dialog_view.h"
#include "kesto/kesto.h"
#include "kesto/run/run.h"

namespace kesto::dialog {

// The dialog is the sink of the runs it starts.
class GUI : private run::RunSink {
 public:
  // The start file is copied: start need not outlive the constructor.
  GUI(const KestoStartParameters& start, DialogView& view);
  // Joins a worker that still runs (after asking it to stop).
  ~GUI() override;
  GUI(const GUI&) = delete;
  GUI& operator=(const GUI&) = delete;

  // The initial state, once the window and its controls exist (empty lists: this fills
  // the protection, port and clock lists); in unattended mode it posts the click on
  // "Do It".
  void onInitDialog();
  // A click on a button, radio button or check box (the toolkit has already checked an
  // automatic radio button or check box). Enter is IDOK; Escape and the close box are
  // IDCANCEL.
  void onCommand(int id);
  // The private message a run's worker posts at its end: the focus goes to "Do It".
  void onAppMessage();

  // Set when the last "Do It" attempt failed.
  bool failed() const { return failed_; }
  // A device operation is in progress.
  bool busy() const { return busy_; }

  // After the modal loop has ended: asks a running worker to stop and joins it. The
  // view must still carry out (or drop) the worker's calls by then, or the join waits
  // for ever. A run cut short so counts as failed.
  void finish();

 private:
  // Longest file field text: a Linux path of 4096 bytes with its terminating zero.
  static constexpr size_t kMaxPathText = 4095;

  void applyStartEnables();
  void onRadio(int id);
  void setBusy(bool busy);
  void showBusy();
  void showIdle();
  std::optional<float> clockCheck();
  std::optional<std::string> fileFieldText();
  void rejectFileField();
  void browse();
  void deviceInformationQuery();
  // The run the controls ask for; nothing after a box has said what is wrong.
  std::optional<run::Request> request();
  void runStart();
  void work();
  void endRun();
  int selectedPort() const;

  // The run's sink: the status line, the progress bar, message boxes, the device
  // information fields, the busy state of a query, the failure flag and the settings.
  void status(const std::string& text) override;
  void position(int percent) override;
  // Consumes an abort request, which stops the run.
  bool progress(const char* text, int percent) override;
  bool ask(run::Question question, const std::string& caption, const std::string& text) override;
  void problem(run::Input input, const std::string& caption, const std::string& text,
               unsigned style) override;
  void port(int number, int base) override;
  void queryBegins() override;
  void queryEnds() override;
  void device(const run::DeviceReport& report) override;
  void lockStatus(const std::array<std::string, 2>& lines) override;
  void skippedText(long characters, long line) override;
  void ended(run::Outcome outcome, uint32_t code, const std::string& message) override;
  void finished(run::Outcome outcome, uint32_t code, const std::string& message) override;

  KestoStartParameters start_;
  std::optional<std::string> startFile_;  // none: the remembered file
  DialogView& view_;
  std::atomic<bool> failed_{false};
  std::atomic<bool> busy_{false};
  std::atomic<bool> abort_{false};
  bool queryOwnsBusy_ = false;    // a query made the dialog busy and ends it
  std::string missingStartFile_;  // the start file that did not exist, if any
  // What "Do It" hands to the worker.
  std::unique_ptr<run::Job> job_;
  std::unique_ptr<run::PortRun> portRun_;
  std::thread worker_;
};

}  // namespace kesto::dialog
