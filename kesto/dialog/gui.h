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
#include "kesto/dialog/start_parameters.h"
#include "kesto/kesto.h"

namespace kesto::dialog {

class GUI {
 public:
  // Records itself as the library's one dialog, which the progress callback reaches.
  GUI(const StartParameters& start, DialogView& view);
  // Joins a worker that still runs (after asking it to stop) and forgets the record.
  ~GUI();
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

  // The engine's progress callback: status line and progress bar of the one dialog;
  // 0 (stop) when an abort was requested, which it consumes.
  static int progress(const char* text, int percent);

 private:
  struct ImageRelease {
    void operator()(Mem8051* image) const;
  };
  using ImagePtr = std::unique_ptr<Mem8051, ImageRelease>;

  // What "Do It" hands to the worker.
  struct Run {
    ImagePtr image;
    float clockMHz = 0.0f;
    int action = 0;
    int lockFlags = 0;
    std::optional<std::string> fileName;
  };

  // Longest file field text: a Linux path of 4096 bytes with its terminating zero.
  static constexpr size_t kMaxPathText = 4095;

  enum class Query { unlocked = 0, readLocked = 1, failed = 2 };

  void applyStartEnables();
  void onRadio(int id);
  void setBusy(bool busy);
  void showBusy();
  void showIdle();
  std::optional<float> clockCheck();
  std::optional<std::string> fileFieldText();
  void rejectFileField();
  std::optional<std::string> fileCheck();
  void browse();
  Query deviceInformationQuery(bool refreshInRun);
  void runStart();
  std::optional<Run> prepareRun();
  bool loadImage(Run& run);
  void work();
  void endRun();
  int portBase() const;
  int selectedPort() const;

  StartParameters start_;
  DialogView& view_;
  std::atomic<bool> failed_{false};
  std::atomic<bool> busy_{false};
  std::atomic<bool> abort_{false};
  std::string missingStartFile_;  // the start file that did not exist, if any
  Run run_;
  std::thread worker_;
};

}  // namespace kesto::dialog
