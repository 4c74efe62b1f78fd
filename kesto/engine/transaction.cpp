// One programming transaction as a script over a session: identify, erase, program,
// verify or read, lock, release, with a step reported before each.
#include "kesto/engine/transaction.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "kesto/device/device.h"
#include "kesto/engine/bit_bang_link.h"
#include "kesto/engine/instructions.h"
#include "kesto/engine/parallel_port_pins.h"
#include "kesto/engine/step_texts.h"
#include "kesto/kesto.h"
#include "platform/kesto_assert.h"

namespace kesto::engine {
namespace {

using Outcome = std::optional<uint32_t>;  // a result code that ends the transaction

class Transaction {
 public:
  Transaction(Session& session, const TransactionRequest& r) : session_(session), r_(r) {}

  // The image's spans read back into another image instead of the steps of the action.
  void readSpansInto(Mem8051* into) { spansInto_ = into; }

  uint32_t run() {
    session_.begin(r_.clockHz, r_.maxSpiHz);
    Outcome outcome = spansInto_ != nullptr ? readSpans() : steps();
    // A device that stopped answering mid-run leaves nothing to trust: what it
    // seemed to take or give may never have reached it.
    if (succeeded(*outcome) && !session_.stillAnswers()) outcome = KESTO_RESULT_NO_DEVICE;
    session_.release();
    return *outcome;
  }

 private:
  Outcome steps() {
    if (!report({StepKind::checkingForDevice})) return KESTO_RESULT_STOPPED;
    if (!session_.enter()) return KESTO_RESULT_NO_DEVICE;

    if (r_.deviceName != nullptr || (r_.action & KESTO_ACTION_SIGNATURE) != 0) {
      if (!report({StepKind::readingSignature})) return KESTO_RESULT_STOPPED;
      const std::optional<uint8_t> signature = session_.readSignature();
      if (!signature) return KESTO_RESULT_NO_DEVICE;
      if (r_.deviceName != nullptr) {
        char name[256];
        device::formatDeviceName(*signature, name, sizeof name);
        *r_.deviceName = strdup(name);
      }
      if ((r_.action & KESTO_ACTION_SIGNATURE) != 0) return *signature;
    }

    if ((r_.action & KESTO_ACTION_PROGRAM) != 0) {
      if (Outcome o = program()) return o;
    }
    if (r_.action == KESTO_ACTION_READ) {
      if (Outcome o = readPages()) return o;
    } else if ((r_.action & KESTO_ACTION_VERIFY) != 0) {
      if (!session_.enter()) return KESTO_RESULT_NO_DEVICE;
      if (Outcome o = verify()) return o;
    }

    if (r_.lockFlags != 0) {
      if (!report({StepKind::writingLockBits})) return KESTO_RESULT_STOPPED;
      session_.setWriteCycleTime();
      session_.writeLockBits(r_.lockFlags);
    }
    if (r_.action != KESTO_ACTION_READ_LOCK) return KESTO_RESULT_SUCCESS;

    if (!report({StepKind::readingLockBits})) return KESTO_RESULT_STOPPED;
    const std::optional<uint8_t> lockBits = session_.readLockBits();
    if (!lockBits) return KESTO_RESULT_NO_DEVICE;
    return static_cast<uint32_t>(lockFlagsFromAnswer(*lockBits));
  }

  Outcome program() {
    KESTO_ASSERT(r_.image != nullptr && r_.image->pageShift == kPageShift);
    if (!report({StepKind::settingWriteCycleTime})) return KESTO_RESULT_STOPPED;
    session_.setWriteCycleTime();
    if (!report({StepKind::erasing})) return KESTO_RESULT_STOPPED;
    session_.erase();
    if (!session_.enter()) return KESTO_RESULT_NO_DEVICE;
    if (!report({StepKind::settingWriteCycleTime})) return KESTO_RESULT_STOPPED;
    session_.setWriteCycleTime();

    int done = 0;
    for (int page = 0; page < kPageCount; ++page) {
      if (r_.image->pageMap[page] == 0) continue;
      if (!report({StepKind::programmingPage, page, done, usedPages(),
                   static_cast<uint32_t>(kPageSize)})) {
        return KESTO_RESULT_STOPPED;
      }
      session_.loadPage(r_.image->data + page * kPageSize);
      session_.writePage(page);
      ++done;
    }
    return std::nullopt;
  }

  Outcome readPages() {
    Mem8051* image = r_.image;
    KESTO_ASSERT(image != nullptr);
    Mem8051Destroy(image);
    if (Mem8051Init(image, kPageShift) == nullptr) return KESTO_RESULT_NO_MEMORY;
    const int group = pagesPerFlush();
    for (int first = 0; first < kPageCount; first += group) {
      const int end = std::min(first + group, kPageCount);
      for (int page = first; page < end; ++page) {
        if (!report({StepKind::readingPage, page, page, kPageCount,
                     static_cast<uint32_t>(kPageSize)})) {
          return KESTO_RESULT_STOPPED;
        }
        // A page whose span cannot be recorded would be lost from the file written after.
        if (Mem8051AddSpan(image, static_cast<uint16_t>(page * kPageSize), kPageSize) == nullptr) {
          return KESTO_RESULT_NO_MEMORY;
        }
        image->pageMap[page] = 1;
        ++image->usedPages;
      }
      const auto start = static_cast<uint32_t>(first * kPageSize);
      const auto count = static_cast<uint32_t>((end - first) * kPageSize);
      if (session_.link().batches()) {
        // The pages' reads go out together; noise seen in them rereads them too.
        const bool noisy = session_.noisy();
        if (!session_.readBatched(start, count, image->data + start)) return KESTO_RESULT_NO_DEVICE;
        if (!noisy && session_.noisy()) firstNoisyRead_ = start + count;
        continue;
      }
      for (uint32_t address = start; address < start + count; ++address) {
        if (!readInto(address)) return KESTO_RESULT_NO_DEVICE;
      }
    }
    // The bytes read before the line showed its noise had only two reads to agree.
    if (session_.link().batches()) {
      const auto most = static_cast<uint32_t>(group * kPageSize);
      for (uint32_t start = 0; start < firstNoisyRead_; start += most) {
        const uint32_t count = std::min(most, firstNoisyRead_ - start);
        if (!session_.readBatched(start, count, image->data + start)) {
          return KESTO_RESULT_NO_DEVICE;
        }
      }
      return std::nullopt;
    }
    for (uint32_t address = 0; address < firstNoisyRead_; ++address) {
      if (!readInto(address)) return KESTO_RESULT_NO_DEVICE;
    }
    return std::nullopt;
  }

  // The pages whose reads one flush of the link answers, at least one.
  int pagesPerFlush() {
    return std::max(1, static_cast<int>(session_.link().readsPerFlush() / kPageSize));
  }

  Outcome readSpans() {
    if (!session_.enter()) return KESTO_RESULT_NO_DEVICE;
    for (const Mem8051Span* s = r_.image->spans.next; s != nullptr; s = s->next) {
      const uint32_t last = std::min<uint32_t>(s->last, kPageCount * kPageSize - 1);
      for (uint32_t address = s->first; address <= last; ++address) {
        const std::optional<uint8_t> read = session_.readByte(address);
        if (!read) return KESTO_RESULT_NO_DEVICE;
        spansInto_->data[address] = *read;
      }
    }
    return KESTO_RESULT_SUCCESS;
  }

  // Reads the byte at address into the image; false when no reads agree.
  bool readInto(uint32_t address) {
    const bool noisy = session_.noisy();
    const std::optional<uint8_t> read = session_.readByte(address);
    if (!read) return false;
    r_.image->data[address] = *read;
    if (!noisy && session_.noisy()) firstNoisyRead_ = address;
    return true;
  }

  // Compares the span bytes in used pages with the device. A span that ends before
  // the page at hand lies in pages that are not used; the cursor moves past it so
  // that no later span goes unchecked. The spans of as many pages as one flush of the
  // link answers are read together; a stop compares those of the pages already told
  // first, so that a difference in them fails the verify as it would word by word.
  Outcome verify() {
    const Mem8051* image = r_.image;
    KESTO_ASSERT(image != nullptr && image->pageShift == kPageShift);
    const Mem8051Span* cursor = image->spans.next;
    const uint32_t batch = session_.link().readsPerFlush();
    std::vector<AddressSpan> queued;
    uint32_t queuedBytes = 0;
    const auto compare = [&] {
      const bool differs = session_.verifySpans(queued, image->data).has_value();
      queued.clear();
      queuedBytes = 0;
      return differs;
    };
    int done = 0;
    for (int page = 0; page < kPageCount; ++page) {
      if (image->pageMap[page] == 0) continue;
      const uint32_t s = static_cast<uint32_t>(page) * kPageSize;
      const uint32_t e = s + kPageSize - 1;
      if (!report({StepKind::verifyingPage, page, done, usedPages(), spanBytes(cursor, s, e)})) {
        return compare() ? KESTO_RESULT_VERIFY_FAILED : KESTO_RESULT_STOPPED;
      }
      while (cursor != nullptr && cursor->first <= e) {
        if (cursor->last < s) {
          cursor = cursor->next;
          continue;
        }
        const uint32_t from = std::max(cursor->first, s);
        const uint32_t to = std::min(cursor->last, e);
        queued.push_back({from, to});
        queuedBytes += to - from + 1;
        if (to != cursor->last) break;  // the span goes on in the next page
        cursor = cursor->next;
      }
      ++done;
      if (queuedBytes >= batch && compare()) return KESTO_RESULT_VERIFY_FAILED;
    }
    if (compare()) return KESTO_RESULT_VERIFY_FAILED;
    return std::nullopt;
  }

  // The bytes of the spans from cursor on that lie in s..e.
  static uint32_t spanBytes(const Mem8051Span* cursor, uint32_t s, uint32_t e) {
    uint32_t bytes = 0;
    for (; cursor != nullptr && cursor->first <= e; cursor = cursor->next) {
      if (cursor->last >= s) bytes += std::min(cursor->last, e) - std::max(cursor->first, s) + 1;
    }
    return bytes;
  }

  // The divisor of the percentages; an image whose count disagrees with its flags
  // must not divide by zero.
  int usedPages() const { return r_.image->usedPages > 0 ? r_.image->usedPages : 1; }

  // A transaction's success, or a data answer (signature, lock flags) below 256.
  static bool succeeded(uint32_t result) { return result == KESTO_RESULT_SUCCESS || result < 256; }

  bool report(const Step& step) { return session_.report(step); }

  Session& session_;
  const TransactionRequest& r_;
  uint32_t firstNoisyRead_ = 0;  // of a whole read: the address where noise was first seen
  Mem8051* spansInto_ = nullptr;
};


}  // namespace

uint32_t runTransaction(Session& session, const TransactionRequest& request) {
  return Transaction(session, request).run();
}

Identity readIdentity(Session& session, float clockHz, uint32_t maxSpiHz) {
  Identity identity;
  session.begin(clockHz, maxSpiHz);
  identity.result = [&] {
    if (!session.enter()) return KESTO_RESULT_NO_DEVICE;
    const std::optional<uint8_t> lockBits = session.readLockBits();
    if (!lockBits) return KESTO_RESULT_NO_DEVICE;
    identity.lockRead = true;
    identity.lockFlags = static_cast<uint8_t>(lockFlagsFromAnswer(*lockBits));
    const std::optional<uint8_t> signature = session.readSignature();
    if (!signature) return KESTO_RESULT_NO_DEVICE;
    identity.signature = *signature;
    // As after every transaction: a device that stopped answering gave nothing to trust.
    return session.stillAnswers() ? KESTO_RESULT_SUCCESS : KESTO_RESULT_NO_DEVICE;
  }();
  session.release();
  return identity;
}

uint32_t readSpansBack(Session& session, const TransactionRequest& request, Mem8051* into) {
  Transaction transaction(session, request);
  transaction.readSpansInto(into);
  return transaction.run();
}

}  // namespace kesto::engine

extern "C" uint32_t kestoQM4870SPItransaction(Mem8051* image, int portBase, float clockHz,
                                              uint32_t maxSpiHz, int action, int lockFlags,
                                              KestoProgressCallback progress, char** deviceName) {
  using namespace kesto::engine;
  ParallelPortPins pins(portBase);
  BitBangLink link(pins);
  Session session(link);
  if (!session.claimed()) return KESTO_RESULT_PORT_BUSY;
  CallbackObserver observer(progress, action);
  if (progress != nullptr) session.observe(&observer);
  return runTransaction(session, {image, clockHz, maxSpiHz, action, lockFlags, deviceName});
}
