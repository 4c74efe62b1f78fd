#include "kesto/engine/session.h"

#include <algorithm>

#include "kesto/device/device.h"
#include "kesto/engine/instructions.h"
#include "kesto/library/simulation.h"

namespace kesto::engine {
namespace {

constexpr int kReadAttempts = 12;
constexpr int kReadsToAgree = 2;
constexpr int kNoisyReadsToAgree = 3;

}  // namespace

Session::Session(Link& link)
    : link_(link), hold_(link.claimKey()), readsToAgree_(kReadsToAgree) {
  if (hold_.taken()) priority_ = std::make_unique<RunPriority>();
}

Session::~Session() = default;

bool Session::report(const Step& step) {
  return observer_ == nullptr || observer_->step(step);
}

void Session::begin(float clockHz, uint32_t maxSpiHz) {
  clockHz_ = clockHz;
  const uint32_t cable = link_.cableMaxSpiHz();
  link_.calibrate(clockHz, cable != 0 ? std::min(maxSpiHz, cable) : maxSpiHz);
  link_.hold();
}

bool Session::enter() {
  const EnableAttempts attempts = enterProgramming(link_, nullptr);
  silence_ = attempts.silence;
  return attempts.answeredAt >= 0 || library::simulationMode();
}

// Read until two reads in a row agree, so that a bit upset on the line is not taken
// for the device's. Once two reads have disagreed the line is known to be noisy, and
// three in a row must agree from then on.
std::optional<uint8_t> Session::readAgreed(uint32_t word) {
  uint8_t last = answerData(link_.exchange(word, true));
  int agreeing = 1;
  for (int attempt = 1; attempt < kReadAttempts; ++attempt) {
    const uint8_t read = answerData(link_.exchange(word, true));
    if (read == last) {
      if (++agreeing >= readsToAgree_) return read;
      continue;
    }
    last = read;
    agreeing = 1;
    readsToAgree_ = kNoisyReadsToAgree;
  }
  return std::nullopt;
}

std::optional<uint8_t> Session::readSignature() {
  return readAgreed(kReadSignature);
}

std::optional<uint8_t> Session::readLockBits() {
  return readAgreed(kReadLockBits);
}

std::optional<uint8_t> Session::readByte(uint32_t address) {
  return readAgreed(engine::readByte(address));
}

bool Session::noisy() const {
  return readsToAgree_ == kNoisyReadsToAgree;
}

bool Session::readBatched(uint32_t first, uint32_t count, uint8_t* into) {
  const auto reads = static_cast<size_t>(readsToAgree_);
  std::vector<uint32_t> answers(count * reads);
  for (size_t pass = 0; pass < reads; ++pass) {
    for (uint32_t i = 0; i < count; ++i) {
      link_.queue(engine::readByte(first + i), true, &answers[pass * count + i]);
    }
  }
  link_.flush();
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t read = answerData(answers[i]);
    bool agree = true;
    for (size_t pass = 1; pass < reads; ++pass) {
      agree = agree && answerData(answers[pass * count + i]) == read;
    }
    if (agree) {
      into[i] = read;
      continue;
    }
    readsToAgree_ = kNoisyReadsToAgree;
    const std::optional<uint8_t> again = readByte(first + i);
    if (!again) return false;
    into[i] = *again;
  }
  return true;
}

// Word by word the first difference ends the reads; a batching link reads the spans
// whole and is compared after.
std::optional<uint32_t> Session::verifySpans(const std::vector<AddressSpan>& spans,
                                             const uint8_t* image) {
  const bool simulated = library::simulationMode();
  if (!link_.batches()) {
    for (const AddressSpan& span : spans) {
      for (uint32_t address = span.first; address <= span.last; ++address) {
        const uint8_t read = answerData(link_.exchange(engine::readByte(address), true));
        if (read != image[address] && !simulated) return address;
      }
    }
    return std::nullopt;
  }
  size_t reads = 0;
  for (const AddressSpan& span : spans) reads += span.last - span.first + 1;
  // Sized before the first read is queued: the link keeps pointers into it.
  std::vector<uint32_t> answers(reads);
  size_t at = 0;
  for (const AddressSpan& span : spans) {
    for (uint32_t address = span.first; address <= span.last; ++address) {
      link_.queue(engine::readByte(address), true, &answers[at++]);
    }
  }
  link_.flush();
  at = 0;
  for (const AddressSpan& span : spans) {
    for (uint32_t address = span.first; address <= span.last; ++address) {
      if (answerData(answers[at++]) != image[address] && !simulated) return address;
    }
  }
  return std::nullopt;
}

void Session::setWriteCycleTime() {
  link_.exchange(engine::setWriteCycleTime(writeCycleValue(clockHz_)), false);
}

void Session::erase() {
  link_.exchange(kChipErase, false);
  link_.sleepMs(device::kQM4870.eraseSleepMs);
}

void Session::loadPage(const uint8_t* bytes) {
  for (int offset = 0; offset < kPageSize; ++offset) {
    link_.queue(loadPageByte(offset, bytes[offset]), false, nullptr);
  }
}

void Session::writePage(int page) {
  link_.queue(engine::writePage(page), false, nullptr);
  link_.waitUs(device::kQM4870.pageWaitUs);
}

void Session::writeLockBits(int lockFlags) {
  link_.queue(engine::writeLockBits(lockFlags), false, nullptr);
  link_.sleepMs(device::kQM4870.lockSleepMs);
}

bool Session::stillAnswers() {
  return answerEcho(link_.exchange(kProgrammingEnable, false)) == kEnableEcho ||
         library::simulationMode();
}

}  // namespace kesto::engine
