#include "kesto/engine/line_trace.h"

#include <algorithm>

#include "kesto/engine/parallel_port_pins.h"
#include "platform/clock.h"
#include "portkit/registers.h"

namespace kesto::engine {
namespace {

// A data word's bit 24 is clocked slowly: each of its halves lasts the read delay.
constexpr uint64_t kReadDelayNs = 10'000;
// The reset pulse, and the wait before the first enable after it.
constexpr uint64_t kResetPulseNs = 200'000;
constexpr int kDataBit = 24;

}  // namespace

void TracedPins::drive(LineStep step, bool mosi) {
  pins_->drive(step, mosi);
  trace_->write(portkit::kDataOffset, portData(step, mosi), platform::monotonicNs());
}

uint8_t TracedPins::status() {
  const uint8_t value = pins_->status();
  trace_->read(portkit::kStatusOffset, value, platform::monotonicNs());
  return value;
}

void TracedPins::hold(bool held) {
  pins_->hold(held);
  trace_->write(portkit::kControlOffset, portControl(held), platform::monotonicNs());
}

void TracedWordLink::calibrate(float clockHz, uint32_t maxSpiHz) {
  link_->calibrate(clockHz, maxSpiHz);
  const uint32_t hz = std::max<uint32_t>(link_->effectiveSpiHz(), 1);
  halfNs_ = (uint64_t{1'000'000'000} + 2 * hz - 1) / (2 * hz);
}

uint64_t TracedWordLink::start() {
  return cursorNs_ = std::max(cursorNs_, platform::monotonicNs());
}

void TracedWordLink::data(LineStep step, bool mosi, uint64_t timeNs) {
  trace_->write(portkit::kDataOffset, portData(step, mosi), timeNs);
}

void TracedWordLink::hold() {
  link_->hold();
  written();
  trace_->write(portkit::kControlOffset, portControl(true), start());
}

// The pulse as the parallel port makes it: reset low from the call, high again once the
// cable has kept the pulse, and SCK low for the first enable.
void TracedWordLink::resetIntoProgramming() {
  written();
  const uint64_t low = start();
  data(LineStep::sequence, false, low);
  data(LineStep::resetLow, false, low);
  link_->resetIntoProgramming();
  const uint64_t high = std::max(platform::monotonicNs(), low + kResetPulseNs);
  data(LineStep::sequence, false, high);
  data(LineStep::clockLow, false, high);
  cursorNs_ = high;
}

void TracedWordLink::extraPulse() {
  const uint64_t at = start();
  pending_.push_back({at, 0, false, nullptr, true});
  cursorNs_ = at + 2 * halfNs_;
  link_->extraPulse();
}

void TracedWordLink::queue(uint32_t word, bool carriesData, uint32_t* answer) {
  const uint64_t at = start();
  pending_.push_back({at, word, carriesData, answer, false});
  cursorNs_ = at + 64 * halfNs_ + (carriesData ? 2 * std::max(kReadDelayNs, halfNs_) : 0) + halfNs_;
  link_->queue(word, carriesData, answer);
}

uint32_t TracedWordLink::exchange(uint32_t word, bool carriesData) {
  uint32_t answer = 0;
  queue(word, carriesData, &answer);
  link_->flush();
  written();
  return answer;
}

void TracedWordLink::flush() {
  link_->flush();
  written();
}

// The cable keeps the wait on the host after a flush, or itself in order with the words:
// either way the lines lie still for its length after what was handed over, whose
// answers may still be to come.
void TracedWordLink::waitUs(uint32_t microseconds) {
  link_->waitUs(microseconds);
  cursorNs_ = start() + uint64_t{microseconds} * 1000;
}

void TracedWordLink::sleepMs(uint32_t milliseconds) {
  link_->sleepMs(milliseconds);
  written();
}

void TracedWordLink::release() {
  written();
  const uint64_t low = start();
  data(LineStep::sequence, false, low);
  data(LineStep::resetLow, false, low);
  link_->release();
  const uint64_t after = std::max(platform::monotonicNs(), low + kResetPulseNs);
  data(LineStep::idle, false, after);
  trace_->write(portkit::kControlOffset, portControl(false), after);
  cursorNs_ = after;
}

void TracedWordLink::written() {
  for (const Pending& p : pending_) {
    if (p.pulse) {
      data(LineStep::clockLow, false, p.startNs);
      data(LineStep::clockHigh, false, p.startNs + halfNs_);
    } else {
      word(p);
    }
  }
  pending_.clear();
}

// The bits as the parallel port clocks them: SCK low with MOSI, the status read, SCK
// high; then SCK low again after the last.
void TracedWordLink::word(const Pending& p) {
  uint64_t t = p.startNs;
  for (int i = 0; i < 32; ++i) {
    const bool mosi = (p.word >> (31 - i) & 1u) != 0;
    const uint64_t half = p.carriesData && i == kDataBit ? std::max(kReadDelayNs, halfNs_) : halfNs_;
    data(LineStep::clockLow, mosi, t);
    t += half;
    const bool read = p.answer != nullptr && (!p.carriesData || i >= kDataBit);
    if (read) {
      const bool miso = (*p.answer >> (31 - i) & 1u) != 0;
      trace_->read(portkit::kStatusOffset, miso ? kMiso : 0, t);
    }
    data(LineStep::clockHigh, mosi, t);
    t += half;
  }
  data(LineStep::clockLow, (p.word & 1u) != 0, t + halfNs_);
}

}  // namespace kesto::engine
