#include "kesto/run/run_texts.h"

#include <cstdio>
#include <string_view>

#include "kesto/image/image_format.h"
#include "kesto/kesto.h"

namespace kesto::run::texts {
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

std::array<std::string, 2> lockStatusLines(uint32_t lockBits) {
  const unsigned k = (lockBits & KESTO_LOCK_WRITE_SIZE_MASK) >> KESTO_LOCK_WRITE_SIZE_SHIFT;
  char first[48];
  char second[48];
  std::snprintf(first, sizeof first, "%s Read Lock, %s boot write lock,",
                (lockBits & KESTO_LOCK_READ) != 0 ? "" : "No",
                (lockBits & KESTO_LOCK_BOOT_BLOCK) != 0 ? "" : "No");
  std::snprintf(second, sizeof second, "Upper %d bytes write locked.",
                static_cast<int>(((1u << k) / 2) * 512));
  return {first, second};
}

std::string deviceIdText(uint32_t signature, const std::string& name) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X: ", signature & 0xFF);
  return text + name;
}

std::string withName(platform::NamedText text, const std::string& name) {
  return text.with(name);
}

std::string fileCalled(int format, const std::string& name) {
  const image::ImageFormat* known = image::formatWithId(format);
  return std::string(known != nullptr ? known->noun : "file") + " \"" + name + "\"";
}

}  // namespace kesto::run::texts
