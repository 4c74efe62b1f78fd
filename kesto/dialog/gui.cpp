// The dialog's state: initial set-up, enable rules, busy switch, field checks, Browse.
#include "kesto/dialog/gui.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "kesto/device/device.h"
#include "kesto/dialog/clock_field.h"
#include "kesto/dialog/control_ids.h"
#include "kesto/dialog/gui_texts.h"
#include "kesto/dialog/settings.h"
#include "standins/message_box.h"

namespace kesto::dialog {
namespace {

namespace fs = std::filesystem;

constexpr int kRadios[] = {IDC_PROGRAM_VERIFY, IDC_PROGRAM, IDC_VERIFY, IDC_READ, IDC_FLASH_TEST};
constexpr int kFileGroup[] = {IDC_HEXFILE, IDC_BROWSE};
constexpr int kLockGroup[] = {IDC_PROTECTION, IDC_BOOT_BLOCK, IDC_READ_PROTECT};

// The radio button each start action checks; any other checks the first.
constexpr struct {
  int startAction, radio;
} kStartRadios[] = {{KESTO_START_PROGRAM_VERIFY, IDC_PROGRAM_VERIFY},
                    {KESTO_START_PROGRAM, IDC_PROGRAM},
                    {KESTO_START_VERIFY, IDC_VERIFY},
                    {KESTO_START_READ, IDC_READ}};

int startRadio(int startAction) {
  for (const auto& entry : kStartRadios) {
    if (entry.startAction == startAction) return entry.radio;
  }
  return IDC_PROGRAM_VERIFY;
}

// What clicking a radio button does to the lock and file groups: follow their flags,
// or be disabled.
struct RadioRule {
  int id;
  bool lockFollowsFlag;
  bool fileFollowsFlag;
};
constexpr RadioRule kRadioRules[] = {
    {IDC_PROGRAM_VERIFY, true, true}, {IDC_PROGRAM, true, true},      {IDC_VERIFY, false, true},
    {IDC_READ, false, true},          {IDC_FLASH_TEST, false, false},
};

bool isRegularFile(const std::string& path) {
  std::error_code error;
  return !path.empty() && fs::is_regular_file(path, error);
}

}  // namespace

GUI::GUI(const KestoStartParameters& start, DialogView& view) : start_(start), view_(view) {
  if (start_.hexFile != nullptr) startFile_ = start_.hexFile;
  start_.hexFile = nullptr;
  if (start_.unattended != 0) {
    start_.enableFile = start_.enableAction = start_.enableDeviceInfo = 0;
    start_.enableLock = start_.enablePort = start_.enableClock = 0;
  }
}

GUI::~GUI() {
  finish();
}

void GUI::finish() {
  if (!worker_.joinable()) return;
  if (busy_) {
    // The dialog ended while a run was going: it did not complete.
    failed_ = true;
    abort_ = true;
  }
  worker_.join();
}

void GUI::onInitDialog() {
  // 1. Defaults; the protection list's fixed items.
  for (const char* item : device::kQM4870.protectionItems) view_.addItem(IDC_PROTECTION, item);
  view_.select(IDC_PROTECTION, 0);
  view_.setText(IDC_HEXFILE, "");
  // 2. The port and clock lists.
  const int ports = kestoGetNumParPorts();
  for (int n = 1; n <= ports; ++n) view_.addItem(IDC_PORT, "LPT" + std::to_string(n));
  for (float mhz : kClockTable) view_.addItem(IDC_CLOCK, formatClock(mhz));
  // 3. Action and lock options from the start parameters.
  const int radio = startRadio(start_.startAction);
  for (int id : kRadios) view_.check(id, id == radio);
  view_.check(IDC_BOOT_BLOCK, (start_.lockFlags & KESTO_LOCK_BOOT_BLOCK) != 0);
  view_.check(IDC_READ_PROTECT, (start_.lockFlags & KESTO_LOCK_READ) != 0);
  view_.select(IDC_PROTECTION, (start_.lockFlags >> 1) & 7);
  // 4. The file.
  const RememberedSettings remembered = loadSettings();
  if (startFile_) {
    std::error_code error;
    const fs::path full = fs::absolute(*startFile_, error).lexically_normal();
    // A read makes its file: one that is not there yet, in a folder that is, is still
    // the file to write, so that an unattended read into a new file runs.
    const bool readTarget = radio == IDC_READ && !fs::exists(full, error) &&
                            fs::is_directory(full.parent_path(), error);
    if (!error && (isRegularFile(full.string()) || readTarget)) {
      view_.setText(IDC_HEXFILE, full.string());
      fs::current_path(full.parent_path(), error);
    } else {
      missingStartFile_ = *startFile_;
    }
  } else {
    view_.setText(IDC_HEXFILE, remembered.hexFile);
  }
  view_.caretToEnd(IDC_HEXFILE);
  // 5. The port.
  if (start_.portNumber == 0) start_.portNumber = remembered.port;
  start_.portNumber = std::max(1, std::min(start_.portNumber, ports));
  view_.select(IDC_PORT, start_.portNumber - 1);
  // 6. The clock.
  if (start_.clockMHz == 0.0f) start_.clockMHz = remembered.clockMHz;
  start_.clockMHz = clampClock(start_.clockMHz);
  if (const std::optional<size_t> index = clockTableIndex(start_.clockMHz)) {
    view_.select(IDC_CLOCK, static_cast<int>(*index));
  } else {
    view_.setText(IDC_CLOCK, formatClock(start_.clockMHz));
  }
  // 7. What may be used.
  applyStartEnables();
  // 8. Status, progress and device fields. A start file that is not there is named on
  // the status line instead of "Ready.".
  view_.setText(IDC_STATUS, missingStartFile_.empty()
                                ? texts::kReady
                                : texts::withName(texts::kNoStartFile, missingStartFile_));
  view_.setBold(IDC_STATUS);
  view_.setProgress(IDC_PROGRESS, 0);
  view_.setText(IDC_DEVICE_ID, texts::kNoDeviceInfo);
  view_.setText(IDC_LOCK_STATUS, texts::kNoDeviceInfo);
  // 9. Focus; an unattended run needs a file.
  if (!view_.text(IDC_HEXFILE).empty()) {
    view_.focus(IDOK);
  } else {
    view_.focus(IDC_HEXFILE);
    start_.unattended = 0;
  }
  if (start_.unattended != 0) view_.postClick(IDOK);
}

void GUI::applyStartEnables() {
  for (int id : kRadios) view_.enable(id, start_.enableAction != 0);
  for (int id : kFileGroup) view_.enable(id, start_.enableFile != 0);
  for (int id : kLockGroup) view_.enable(id, start_.enableLock != 0);
  view_.enable(IDC_GET_FROM_DEVICE, start_.enableDeviceInfo != 0);
  view_.enable(IDC_PORT, start_.enablePort != 0);
  view_.enable(IDC_CLOCK, start_.enableClock != 0);
}

void GUI::onCommand(int id) {
  if (id == IDCANCEL) {
    // Escape and the close box are "Exit" too: nothing while it is disabled (the last
    // second of an unattended run).
    if (!view_.isEnabled(IDCANCEL)) return;
    if (busy_) {
      abort_ = true;
    } else {
      view_.endDialog();
    }
    return;
  }
  // Every other input is disabled while busy; a click queued before that is dropped.
  if (busy_) return;
  switch (id) {
    case IDOK:
      runStart();
      return;
    case IDC_BROWSE:
      browse();
      return;
    case IDC_GET_FROM_DEVICE:
      deviceInformationQuery();
      return;
    default:
      onRadio(id);
  }
}

void GUI::onRadio(int id) {
  for (const RadioRule& rule : kRadioRules) {
    if (rule.id != id) continue;
    for (int control : kLockGroup) {
      view_.enable(control, rule.lockFollowsFlag && start_.enableLock != 0);
    }
    for (int control : kFileGroup) {
      view_.enable(control, rule.fileFollowsFlag && start_.enableFile != 0);
    }
  }
}

void GUI::onAppMessage() {
  view_.focus(IDOK);
}

void GUI::setBusy(bool busy) {
  if (busy) {
    busy_ = true;
    showBusy();
  } else {
    showIdle();
    busy_ = false;
  }
}

void GUI::showBusy() {
  for (int id : kFileGroup) view_.enable(id, false);
  for (int id : kRadios) view_.enable(id, false);
  for (int id : kLockGroup) view_.enable(id, false);
  for (int id : {IDC_CLOCK, IDC_PORT, IDC_GET_FROM_DEVICE, IDOK}) view_.enable(id, false);
  view_.setText(IDCANCEL, texts::kAbort);
}

void GUI::showIdle() {
  // The groups follow their flags alone, whichever radio button is checked.
  applyStartEnables();
  view_.enable(IDOK, true);
  view_.setText(IDCANCEL, texts::kExit);
}

std::optional<float> GUI::clockCheck() {
  const std::optional<float> mhz = parseClockText(view_.text(IDC_CLOCK));
  if (!mhz) {
    standins::messageBox(texts::kBadClock, texts::kInputError, standins::kMbIconError);
    view_.selectAll(IDC_CLOCK);
    return std::nullopt;
  }
  const float clock = clampClock(*mhz);
  if (const std::optional<size_t> index = clockTableIndex(clock)) {
    view_.select(IDC_CLOCK, static_cast<int>(*index));
  } else {
    view_.select(IDC_CLOCK, -1);
    view_.setText(IDC_CLOCK, formatClock(clock));
  }
  return clock;
}

std::optional<std::string> GUI::fileFieldText() {
  std::string text = view_.text(IDC_HEXFILE);
  if (text.size() <= kMaxPathText) return text;
  rejectFileField();
  return std::nullopt;
}

void GUI::rejectFileField() {
  standins::messageBox(texts::kNoHexFile, texts::kInputError, standins::kMbIconError);
  view_.selectAll(IDC_HEXFILE);
}

void GUI::browse() {
  // Start the file dialog in the folder of the file named now, when there is one.
  const std::string current = view_.text(IDC_HEXFILE);
  if (!current.empty() && current.size() <= kMaxPathText) {
    std::error_code error;
    const fs::path folder = fs::absolute(current, error).parent_path();
    if (!error && fs::is_directory(folder, error)) fs::current_path(folder, error);
  }
  if (const std::optional<std::string> chosen = view_.chooseFile(view_.isChecked(IDC_READ))) {
    view_.setText(IDC_HEXFILE, *chosen);
  }
  view_.caretToEnd(IDC_HEXFILE);
}

int GUI::selectedPort() const {
  return view_.selection(IDC_PORT) + 1;
}

}  // namespace kesto::dialog
