#include "kesto/run/device_query.h"

#include "kesto/engine/session.h"
#include "kesto/engine/transaction.h"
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

// One of the query's transactions on its own session; the silence of a device that
// did not answer kept in info.
uint32_t queryTransaction(engine::Link& link, float clockHz, int action, DeviceInfo& info) {
  engine::Session session(link);
  if (!session.claimed()) return KESTO_RESULT_PORT_BUSY;
  const uint32_t result =
      engine::runTransaction(session, {nullptr, clockHz, KESTO_MAX_SPI_HZ, action, 0, nullptr});
  info.silence = session.silence();
  return result;
}

// Both reads in one session.
DeviceInfo queryAtOnce(engine::Link& link, float clockHz) {
  DeviceInfo info;
  engine::Session session(link);
  if (!session.claimed()) {
    info.failure = failureOf(KESTO_RESULT_PORT_BUSY);
    info.failedWith = KESTO_RESULT_PORT_BUSY;
    return info;
  }
  const engine::Identity identity = engine::readIdentity(session, clockHz, KESTO_MAX_SPI_HZ);
  info.silence = session.silence();
  info.lockRead = identity.lockRead;
  info.lockBits = identity.lockFlags;
  if (identity.result != KESTO_RESULT_SUCCESS) {
    info.failure = failureOf(identity.result);
    info.failedWith = identity.result;
    return info;
  }
  info.signature = identity.signature;
  return info;
}

}  // namespace

DeviceInfo queryDevice(engine::Link& link, float clockHz, QueryForm form) {
  if (form == QueryForm::kOneTransaction) return queryAtOnce(link, clockHz);
  DeviceInfo info;
  const uint32_t lock = queryTransaction(link, clockHz, KESTO_ACTION_READ_LOCK, info);
  if (const char* failure = failureOf(lock)) {
    info.failure = failure;
    info.failedWith = lock;
    return info;
  }
  info.lockRead = true;
  info.lockBits = lock;
  const uint32_t signature = queryTransaction(link, clockHz, KESTO_ACTION_SIGNATURE, info);
  if (const char* failure = failureOf(signature)) {
    info.failure = failure;
    info.failedWith = signature;
    return info;
  }
  info.signature = signature;
  return info;
}

}  // namespace kesto::run
