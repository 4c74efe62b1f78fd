#include "kesto/dialog/run_texts.h"

#include <cstdio>

#include "kesto/dialog/gui_texts.h"
#include "kesto/kesto.h"

namespace kesto::dialog {
namespace {

struct ResultText {
  uint32_t result;
  const char* afterTransaction;
  const char* afterFlashTest;
};
constexpr ResultText kResultTexts[] = {
    {KESTO_RESULT_SUCCESS, "Operation completed successfully!",
     "Operation completed successfully!"},
    {KESTO_RESULT_STOPPED, "User aborted action!\nDevice in unknown state.",
     "User aborted action!\nDevice in unknown state."},
    {KESTO_RESULT_VERIFY_FAILED, "Verify failed!",
     "Flash test failed due to verification failure!"},
    {KESTO_RESULT_NO_DEVICE, kNoContact, kNoContact},
};
constexpr const char* kUnknownError = "Unknown error!";

struct RunText {
  int id;
  const char* text;
};
constexpr RunText kRunTexts[] = {
    {KESTO_TEXT_INPUT_ERROR_CAPTION, texts::kInputError},
    {KESTO_TEXT_DEVICE_ERROR_CAPTION, texts::kDeviceError},
    {KESTO_TEXT_ERROR_CAPTION, texts::kError},
    {KESTO_TEXT_CLOCK_INCORRECT, texts::kBadClock},
    {KESTO_TEXT_HEX_FILE_NOT_FOUND, texts::kNoHexFile},
    {KESTO_TEXT_OVERWRITE_QUESTION, texts::kOverwrite},
    {KESTO_TEXT_READ_LOCK_QUESTION, texts::kReadLocked},
    {KESTO_TEXT_ABORTED_READ_LOCKED, texts::kReadLockRefused},
    {KESTO_TEXT_DEVICE_INFO_OBTAINED, texts::kDeviceInfoObtained},
    {KESTO_TEXT_DEVICE_INFO_FAILED, texts::kDeviceInfoFailed},
    {KESTO_TEXT_DEVICE_ID_LABEL, kDeviceIdLabel},
    {KESTO_TEXT_LOCK_STATUS_LABEL, kLockStatusLabel},
    {KESTO_TEXT_EMPTY_HEX_QUESTION, texts::kEmptyHexFileQuestion},
    {KESTO_TEXT_HEX_NOT_WRITTEN, texts::kHexNotWritten},
    {KESTO_TEXT_NO_MEMORY, texts::kNoMemory},
};

}  // namespace

const char* resultMessage(uint32_t result, bool flashTest) {
  for (const ResultText& entry : kResultTexts) {
    if (entry.result == result) return flashTest ? entry.afterFlashTest : entry.afterTransaction;
  }
  return kUnknownError;
}

const char* runText(int id) {
  for (const RunText& entry : kRunTexts) {
    if (entry.id == id) return entry.text;
  }
  return nullptr;
}

std::string lockStatusText(uint32_t lockBits) {
  const unsigned k = (lockBits & KESTO_LOCK_WRITE_SIZE_MASK) >> KESTO_LOCK_WRITE_SIZE_SHIFT;
  char text[96];
  std::snprintf(
      text, sizeof text, "%s Read Lock, %s boot write lock,\r\nUpper %d bytes write locked.",
      (lockBits & KESTO_LOCK_READ) != 0 ? "" : "No",
      (lockBits & KESTO_LOCK_BOOT_BLOCK) != 0 ? "" : "No", static_cast<int>(((1u << k) / 2) * 512));
  return text;
}

std::string deviceIdText(uint32_t signature, const char* name) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X: ", signature & 0xFF);
  return std::string(text) + (name != nullptr ? name : "");
}

}  // namespace kesto::dialog
