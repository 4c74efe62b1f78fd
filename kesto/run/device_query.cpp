#include "kesto/run/device_query.h"

#include <cstdlib>

#include "kesto/kesto.h"
#include "kesto/run/run_texts.h"

namespace kesto::run {
namespace {

// The failure a query's transaction result means, or null when it is data.
const char* failureOf(uint32_t result) {
  if (result == KESTO_RESULT_NO_DEVICE) return texts::kNoContact;
  if (result > 255) return texts::kCommunicationError;
  return nullptr;
}

}  // namespace

DeviceInfo queryDevice(int portBase, float clockHz) {
  DeviceInfo info;
  const uint32_t lock = kestoQM4870SPItransaction(nullptr, portBase, clockHz, KESTO_MAX_SPI_HZ,
                                                  KESTO_ACTION_READ_LOCK, 0, nullptr, nullptr);
  if (const char* failure = failureOf(lock)) {
    info.failure = failure;
    info.failedWith = lock;
    return info;
  }
  char* name = nullptr;
  const uint32_t signature = kestoQM4870SPItransaction(nullptr, portBase, clockHz, KESTO_MAX_SPI_HZ,
                                                       KESTO_ACTION_SIGNATURE, 0, nullptr, &name);
  if (const char* failure = failureOf(signature)) {
    std::free(name);
    info.failure = failure;
    info.failedWith = signature;
    return info;
  }
  info.lockBits = lock;
  info.signature = signature;
  info.name = name != nullptr ? name : "";
  std::free(name);
  return info;
}

}  // namespace kesto::run
