#include "kesto/dialog/run_texts.h"

#include <cstdio>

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

}  // namespace

const char* resultMessage(uint32_t result, bool flashTest) {
  for (const ResultText& entry : kResultTexts) {
    if (entry.result == result) return flashTest ? entry.afterFlashTest : entry.afterTransaction;
  }
  return kUnknownError;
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
