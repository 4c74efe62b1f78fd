// One programming transaction: identify, erase, program, verify or read, lock,
// release, with a report before each step.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>

#include "kesto/device/device.h"
#include "kesto/engine/instructions.h"
#include "kesto/engine/port_hold.h"
#include "kesto/engine/progress_texts.h"
#include "kesto/engine/run_priority.h"
#include "kesto/engine/spi_lines.h"
#include "kesto/engine/spi_link.h"
#include "kesto/engine/transaction.h"
#include "kesto/kesto.h"
#include "kesto/library/simulation.h"
#include "platform/clock.h"
#include "platform/kesto_assert.h"
#include "portkit/registers.h"

namespace kesto::engine {
namespace {

constexpr uint32_t kPageWaitUs = device::kQM4870.pageWaitUs;
constexpr uint32_t kEraseSleepMs = device::kQM4870.eraseSleepMs;
constexpr uint32_t kLockSleepMs = device::kQM4870.lockSleepMs;
constexpr int kReadAttempts = 12;
constexpr int kReadsToAgree = 2;
constexpr int kNoisyReadsToAgree = 3;

using Outcome = std::optional<uint32_t>;  // a result code that ends the transaction

class Transaction {
 public:
  Transaction(const TransactionRequest& r, const Progress& progress)
      : image_(r.image),
        base_(r.portBase),
        clockHz_(r.clockHz),
        maxSpiHz_(r.maxSpiHz),
        action_(r.action),
        lockFlags_(r.lockFlags),
        progress_(progress),
        deviceName_(r.deviceName) {}

  // The image's spans read back into another image instead of the steps of the action.
  void readSpansInto(Mem8051* into) { spansInto_ = into; }

  uint32_t run() {
    Outcome outcome = spansInto_ != nullptr ? readSpans() : steps();
    // A device that stopped answering mid-run leaves nothing to trust: what it
    // seemed to take or give may never have reached it.
    if (succeeded(*outcome) && !stillAnswers()) outcome = KESTO_RESULT_NO_DEVICE;
    SpiReleaseTarget(base_);
    return *outcome;
  }

 private:
  Outcome steps() {
    delays_ = SpiCalibrateDelays(base_, clockHz_, maxSpiHz_);
    portkit::outRegister(static_cast<uint16_t>(base_ + kControlRegister), kControlHeld);
    if (!report(0, kCheckingForDevice)) return KESTO_RESULT_STOPPED;
    if (!enter()) return KESTO_RESULT_NO_DEVICE;

    if (deviceName_ != nullptr || (action_ & KESTO_ACTION_SIGNATURE) != 0) {
      if (!report(0, kReadingSignature)) return KESTO_RESULT_STOPPED;
      const std::optional<uint8_t> read = readAgreed(kReadSignature);
      if (!read) return KESTO_RESULT_NO_DEVICE;
      const uint8_t signature = *read;
      device::formatDeviceName(signature, text_, sizeof text_);
      if (deviceName_ != nullptr) *deviceName_ = strdup(text_);
      if ((action_ & KESTO_ACTION_SIGNATURE) != 0) return signature;
    }

    const int writeCycle = writeCycleValue(clockHz_);
    if ((action_ & KESTO_ACTION_PROGRAM) != 0) {
      if (Outcome o = program(writeCycle)) return o;
    }
    if (action_ == KESTO_ACTION_READ) {
      if (Outcome o = readPages()) return o;
    } else if ((action_ & KESTO_ACTION_VERIFY) != 0) {
      if (!enter()) return KESTO_RESULT_NO_DEVICE;
      if (Outcome o = verify()) return o;
    }

    if (lockFlags_ != 0) {
      if (!report(100, kWritingLockBits)) return KESTO_RESULT_STOPPED;
      send(setWriteCycleTime(writeCycle));
      send(writeLockBits(lockFlags_));
      platform::clock().sleepMs(kLockSleepMs);
    }
    if (action_ != KESTO_ACTION_READ_LOCK) return KESTO_RESULT_SUCCESS;

    if (!report(100, kReadingLockBits)) return KESTO_RESULT_STOPPED;
    const std::optional<uint8_t> lockBits = readAgreed(kReadLockBits);
    if (!lockBits) return KESTO_RESULT_NO_DEVICE;
    return static_cast<uint32_t>(lockFlagsFromAnswer(*lockBits));
  }

  Outcome program(int writeCycle) {
    KESTO_ASSERT(image_ != nullptr && image_->pageShift == kPageShift);
    if (!report(0, kSettingWriteCycleTime)) return KESTO_RESULT_STOPPED;
    send(setWriteCycleTime(writeCycle));
    if (!report(1, kErasingMemory)) return KESTO_RESULT_STOPPED;
    send(kChipErase);
    platform::clock().sleepMs(kEraseSleepMs);
    if (!enter()) return KESTO_RESULT_NO_DEVICE;
    if (!report(0, kSettingWriteCycleTime)) return KESTO_RESULT_STOPPED;
    send(setWriteCycleTime(writeCycle));

    const int share = (action_ & KESTO_ACTION_VERIFY) != 0 ? 50 : 90;
    int done = 0;
    for (int page = 0; page < kPageCount; ++page) {
      if (image_->pageMap[page] == 0) continue;
      if (!report(10 + done * share / usedPages(), kProgrammingPage, page)) {
        return KESTO_RESULT_STOPPED;
      }
      const uint8_t* bytes = image_->data + page * kPageSize;
      for (int offset = 0; offset < kPageSize; ++offset) {
        send(loadPageByte(offset, bytes[offset]));
      }
      send(writePage(page));
      kestoWaitAtLeast(kPageWaitUs);
      ++done;
    }
    return std::nullopt;
  }

  Outcome readPages() {
    KESTO_ASSERT(image_ != nullptr);
    Mem8051Destroy(image_);
    if (Mem8051Init(image_, kPageShift) == nullptr) return KESTO_RESULT_NO_MEMORY;
    for (int page = 0; page < kPageCount; ++page) {
      if (!report(page * 100 / kPageCount, kPagePhase, kReading, page)) {
        return KESTO_RESULT_STOPPED;
      }
      const int start = page * kPageSize;
      // A page whose span cannot be recorded would be lost from the file written after.
      if (Mem8051AddSpan(image_, static_cast<uint16_t>(start), kPageSize) == nullptr) {
        return KESTO_RESULT_NO_MEMORY;
      }
      image_->pageMap[page] = 1;
      ++image_->usedPages;
      for (int offset = 0; offset < kPageSize; ++offset) {
        if (!readInto(static_cast<uint32_t>(start + offset))) return KESTO_RESULT_NO_DEVICE;
      }
    }
    // The bytes read before the line showed its noise had only two reads to agree.
    for (uint32_t address = 0; address < firstNoisyRead_; ++address) {
      if (!readInto(address)) return KESTO_RESULT_NO_DEVICE;
    }
    return std::nullopt;
  }

  Outcome readSpans() {
    delays_ = SpiCalibrateDelays(base_, clockHz_, maxSpiHz_);
    portkit::outRegister(static_cast<uint16_t>(base_ + kControlRegister), kControlHeld);
    if (!enter()) return KESTO_RESULT_NO_DEVICE;
    for (const Mem8051Span* s = image_->spans.next; s != nullptr; s = s->next) {
      const uint32_t last = std::min<uint32_t>(s->last, kPageCount * kPageSize - 1);
      for (uint32_t address = s->first; address <= last; ++address) {
        const std::optional<uint8_t> read = readAgreed(readByte(address));
        if (!read) return KESTO_RESULT_NO_DEVICE;
        spansInto_->data[address] = *read;
      }
    }
    return KESTO_RESULT_SUCCESS;
  }

  // Reads the byte at address into the image; false when no reads agree.
  bool readInto(uint32_t address) {
    const bool noisy = readsToAgree_ == kNoisyReadsToAgree;
    const std::optional<uint8_t> read = readAgreed(readByte(address));
    if (!read) return false;
    image_->data[address] = *read;
    if (!noisy && readsToAgree_ == kNoisyReadsToAgree) firstNoisyRead_ = address;
    return true;
  }

  // Compares the span bytes in used pages with the device. A span that ends before
  // the page at hand lies in pages that are not used; the cursor moves past it so
  // that no later span goes unchecked.
  Outcome verify() {
    KESTO_ASSERT(image_ != nullptr && image_->pageShift == kPageShift);
    const bool programmed = (action_ & KESTO_ACTION_PROGRAM) != 0;
    const int base = programmed ? 60 : 0;
    const int share = programmed ? 40 : 100;
    const Mem8051Span* cursor = image_->spans.next;
    int done = 0;
    for (int page = 0; page < kPageCount; ++page) {
      if (image_->pageMap[page] == 0) continue;
      if (!report(base + done * share / usedPages(), kPagePhase, kVerifying, page)) {
        return KESTO_RESULT_STOPPED;
      }
      const uint32_t s = static_cast<uint32_t>(page) * kPageSize;
      const uint32_t e = s + kPageSize - 1;
      while (cursor != nullptr && cursor->first <= e) {
        if (cursor->last < s) {
          cursor = cursor->next;
          continue;
        }
        const uint32_t from = std::max(cursor->first, s);
        const uint32_t to = std::min(cursor->last, e);
        for (uint32_t address = from; address <= to; ++address) {
          const uint8_t read = answerData(send(readByte(address), true));
          if (read != image_->data[address] && !library::simulationMode()) {
            return KESTO_RESULT_VERIFY_FAILED;
          }
        }
        if (to != cursor->last) break;  // the span goes on in the next page
        cursor = cursor->next;
      }
      ++done;
    }
    return std::nullopt;
  }

  // The divisor of the percentages; an image whose count disagrees with its flags
  // must not divide by zero.
  int usedPages() const { return image_->usedPages > 0 ? image_->usedPages : 1; }

  bool enter() { return SpiEnterProgramming(base_, delays_.halfBit); }

  // A transaction's success, or a data answer (signature, lock flags) below 256.
  static bool succeeded(uint32_t result) { return result == KESTO_RESULT_SUCCESS || result < 256; }

  // The device answers programming enable with its echo; in simulation mode always.
  bool stillAnswers() {
    return answerEcho(send(kProgrammingEnable)) == kEnableEcho || library::simulationMode();
  }

  // Data that is handed out unchecked (signature, lock bits, a read byte): read until
  // two reads in a row agree, so that a bit upset on the line is not taken for the
  // device's. Once two reads have disagreed the line is known to be noisy, and three
  // in a row must agree from then on. Nothing when they do not within the attempts.
  std::optional<uint8_t> readAgreed(uint32_t word) {
    uint8_t last = answerData(send(word, true));
    int agreeing = 1;
    for (int attempt = 1; attempt < kReadAttempts; ++attempt) {
      const uint8_t read = answerData(send(word, true));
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

  uint32_t send(uint32_t word, bool carriesData = false) {
    return SpiExchange(word, base_, delays_.halfBit, carriesData ? delays_.read : SpiWait{});
  }

  // Formats the text and asks the caller whether to go on.
  __attribute__((format(printf, 3, 4))) bool report(int percent, const char* format, ...) {
    if (!progress_) return true;
    va_list args;
    va_start(args, format);
    std::vsnprintf(text_, sizeof text_, format, args);
    va_end(args);
    return progress_(text_, percent) != 0;
  }

  Mem8051* image_;
  int base_;
  float clockHz_;
  uint32_t maxSpiHz_;
  int action_;
  int lockFlags_;
  const Progress& progress_;
  char** deviceName_;
  SpiDelays delays_;
  int readsToAgree_ = kReadsToAgree;
  uint32_t firstNoisyRead_ = 0;  // of a whole read: the address where noise was first seen
  char text_[256] = {};
  Mem8051* spansInto_ = nullptr;
};

}  // namespace

uint32_t runTransaction(const TransactionRequest& request, const Progress& progress) {
  return Transaction(request, progress).run();
}

uint32_t readSpansBack(const TransactionRequest& request, Mem8051* into) {
  const PortHold hold(request.portBase);
  if (!hold.taken()) return KESTO_RESULT_PORT_BUSY;
  const Progress none;
  Transaction transaction(request, none);
  transaction.readSpansInto(into);
  return transaction.run();
}

}  // namespace kesto::engine

extern "C" uint32_t kestoQM4870SPItransaction(Mem8051* image, int portBase, float clockHz,
                                              uint32_t maxSpiHz, int action, int lockFlags,
                                              KestoProgressCallback progress, char** deviceName) {
  using namespace kesto::engine;
  const PortHold hold(portBase);
  if (!hold.taken()) return KESTO_RESULT_PORT_BUSY;
  const RunPriority priority;
  const TransactionRequest request{image,  portBase,  clockHz,   maxSpiHz,
                                   action, lockFlags, deviceName};
  return runTransaction(request, progress != nullptr ? Progress(progress) : Progress());
}
