// The C interface of the run's texts, the device query and the boot-loader patch,
// for programs that run the dialog's job without it.
#include <cstdio>

#include "kesto/dialog/device_query.h"
#include "kesto/dialog/run_texts.h"
#include "kesto/image/boot_loader_patch.h"
#include "kesto/kesto.h"
#include "platform/kesto_assert.h"

using namespace kesto;

extern "C" {

KESTO_API const char* kestoResultMessage(uint32_t result, int flashTest) {
  return dialog::resultMessage(result, flashTest != 0);
}

KESTO_API const char* kestoRunText(int id) {
  return dialog::runText(id);
}

KESTO_API const char* kestoQueryDeviceInfo(int portBase, float clockHz, KestoDeviceInfo* info) {
  KESTO_ASSERT(info != nullptr);
  const dialog::DeviceInfo found = dialog::queryDevice(portBase, clockHz);
  if (found.failure != nullptr) return found.failure;
  info->lockBits = found.lockBits;
  info->signature = found.signature;
  std::snprintf(info->deviceId, sizeof info->deviceId, "%s",
                dialog::deviceIdText(found.signature, found.name.c_str()).c_str());
  std::snprintf(info->lockStatus, sizeof info->lockStatus, "%s",
                dialog::lockStatusText(found.lockBits).c_str());
  return nullptr;
}

KESTO_API int kestoPatchBootLoaderClock(Mem8051* mem, float clockMHz) {
  KESTO_ASSERT(mem != nullptr);
  return image::PatchBootLoaderClock(mem, clockMHz) ? 1 : 0;
}

}  // extern "C"
