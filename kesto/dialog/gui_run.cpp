// The dialog's actions: the device information query, "Do It" and the run's worker.
#include <cstdlib>
#include <filesystem>

#include "kesto/dialog/control_ids.h"
#include "kesto/dialog/device_query.h"
#include "kesto/dialog/gui.h"
#include "kesto/dialog/gui_texts.h"
#include "kesto/dialog/run_texts.h"
#include "kesto/dialog/settings.h"
#include "kesto/engine/instructions.h"
#include "kesto/image/boot_loader_patch.h"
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

float toHz(float mhz) {
  return mhz * 1000000.0f;
}

}  // namespace

GUI::Query GUI::deviceInformationQuery(bool refreshInRun) {
  const std::optional<float> mhz = clockCheck();
  if (!mhz) return Query::failed;
  if (!refreshInRun) setBusy(true);
  const DeviceInfo info = queryDevice(portBase(), toHz(*mhz));
  if (info.failure == nullptr) {
    view_.setText(IDC_LOCK_STATUS, lockStatusText(info.lockBits));
    view_.setText(IDC_DEVICE_ID, deviceIdText(info.signature, info.name.c_str()));
    view_.setText(IDC_STATUS, texts::kDeviceInfoObtained);
    if (!refreshInRun) setBusy(false);
    return info.readLocked() ? Query::readLocked : Query::unlocked;
  }
  standins::messageBox(info.failure, texts::kDeviceError, standins::kMbIconError);
  if (!refreshInRun) setBusy(false);
  view_.setText(IDC_STATUS, texts::kDeviceInfoFailed);
  return Query::failed;
}

bool GUI::loadImage(Run& run) {
  const std::optional<std::string> file = fileCheck();
  if (!file) return false;
  run.image.reset(kestoReadHexFile(file->c_str(), engine::kPageShift));
  if (!run.image) return false;  // the reader has said why
  if (run.image->spans.next == nullptr) {
    // Nothing to program or verify: an unattended run refuses, a user decides.
    if (start_.unattended != 0) {
      standins::messageBox(texts::withName(texts::kEmptyHexFile, *file), texts::kInputError,
                           standins::kMbIconError);
      return false;
    }
    if (standins::messageBox(
            texts::withName(texts::kEmptyHexFileQuestion, *file), texts::kInputError,
            standins::kMbOkCancel | standins::kMbIconQuestion) != standins::kIdOk) {
      return false;
    }
  }
  if (!image::PatchBootLoaderClock(run.image.get(), run.clockMHz)) {
    view_.setText(IDC_STATUS, texts::kNoMemory);
    return false;
  }
  run.fileName = file;
  return true;
}

std::optional<GUI::Run> GUI::prepareRun() {
  Run run;
  const std::optional<float> mhz = clockCheck();
  if (!mhz) return std::nullopt;
  run.clockMHz = *mhz;
  run.action = 0;
  for (const RadioAction& radio : kRadioActions) {
    if (view_.isChecked(radio.id)) {
      run.action = radio.action;
      break;
    }
  }
  if (run.action == 0) {
    standins::messageBox(texts::kNoAction, texts::kInputError, standins::kMbIconError);
    return std::nullopt;
  }
  if (run.action == KESTO_ACTION_READ) {
    run.fileName = fileFieldText();
    if (!run.fileName) return std::nullopt;
    std::error_code error;
    if (std::filesystem::exists(*run.fileName, error) &&
        standins::messageBox(texts::kOverwrite, texts::kInputError,
                             standins::kMbOkCancel | standins::kMbIconQuestion) !=
            standins::kIdOk) {
      return std::nullopt;
    }
    run.image.reset(static_cast<Mem8051*>(std::malloc(sizeof(Mem8051))));
    if (!run.image || Mem8051Init(run.image.get(), engine::kPageShift) == nullptr) {
      std::free(run.image.release());
      view_.setText(IDC_STATUS, texts::kNoMemory);
      return std::nullopt;
    }
  } else if (run.action != KESTO_ACTION_FLASH_TEST && !loadImage(run)) {
    return std::nullopt;
  }
  run.lockFlags = (view_.isChecked(IDC_BOOT_BLOCK) ? KESTO_LOCK_BOOT_BLOCK : 0) |
                  (view_.isChecked(IDC_READ_PROTECT) ? KESTO_LOCK_READ : 0) |
                  (view_.selection(IDC_PROTECTION) << KESTO_LOCK_WRITE_SIZE_SHIFT);
  const Query query = deviceInformationQuery(false);
  if (query == Query::failed) return std::nullopt;
  if (query == Query::readLocked &&
      (run.action == KESTO_ACTION_READ || run.action == KESTO_ACTION_VERIFY) &&
      standins::messageBox(texts::kReadLocked, texts::kError,
                           standins::kMbYesNo | standins::kMbIconError) != standins::kIdYes) {
    view_.setText(IDC_STATUS, texts::kReadLockRefused);
    view_.setProgress(IDC_PROGRESS, 100);
    return std::nullopt;
  }
  return run;
}

void GUI::runStart() {
  failed_ = false;
  std::optional<Run> run = prepareRun();
  if (!run) {
    failed_ = true;
    return;
  }
  setBusy(true);
  view_.focus(IDCANCEL);
  // A worker that is still here has passed its last use of the view.
  if (worker_.joinable()) worker_.join();
  run_ = std::move(*run);
  worker_ = std::thread(&GUI::work, this);
}

void GUI::work() {
  const bool flashTest = run_.action == KESTO_ACTION_FLASH_TEST;
  const uint32_t result =
      flashTest ? kestoQM4870PerformFlashTest(kFlashTestPasses, portBase(), toHz(run_.clockMHz),
                                              KESTO_MAX_SPI_HZ, &GUI::progress, nullptr)
                : kestoQM4870SPItransaction(run_.image.get(), portBase(), toHz(run_.clockMHz),
                                            KESTO_MAX_SPI_HZ, run_.action, run_.lockFlags,
                                            &GUI::progress, nullptr);
  std::string message = resultMessage(result, flashTest);
  if (result == KESTO_RESULT_SUCCESS) {
    // The data read is the point of a read: a file not written fails the run.
    if ((run_.action & KESTO_ACTION_READ) != 0 &&
        kestoWriteHexFile(run_.image.get(), run_.fileName->c_str()) != 0) {
      failed_ = true;
      message = texts::kHexNotWritten;
    } else if (!flashTest) {
      storeSettings(run_.fileName, selectedPort(), run_.clockMHz);
    }
  } else if (result != KESTO_RESULT_STOPPED) {
    failed_ = true;
    if (start_.unattended == 0) {
      standins::messageBox(message, texts::kError, standins::kMbIconError);
    }
  }
  deviceInformationQuery(true);
  view_.setText(IDC_STATUS, message);
  view_.setProgress(IDC_PROGRESS, 0);
  run_ = Run{};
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

}  // namespace kesto::dialog
