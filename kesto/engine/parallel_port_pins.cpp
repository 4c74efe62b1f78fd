#include "kesto/engine/parallel_port_pins.h"

#include <cstdio>
#include <iterator>

#include "kesto/engine/bit_bang_link.h"
#include "kesto/engine/line_trace.h"
#include "kesto/engine/spi_lines.h"
#include "portkit/registers.h"

namespace kesto::engine {
namespace {

// The data register's value for each step, MOSI low; indexed by LineStep.
constexpr uint8_t kStepValues[] = {kDataIdle, kDataSequence, kDataResetPulse, kDataClockLow,
                                   kDataClockHigh};
static_assert(std::size(kStepValues) == static_cast<size_t>(LineStep::clockHigh) + 1);

uint16_t reg(int portBase, uint16_t offset) {
  return static_cast<uint16_t>(portBase + offset);
}

}  // namespace

std::string parallelPortKey(int portBase) {
  char key[32];
  std::snprintf(key, sizeof key, "parallel port 0x%X", static_cast<unsigned>(portBase));
  return key;
}

ParallelPortPins::ParallelPortPins(int portBase)
    : base_(portBase),
      data_(reg(portBase, portkit::kDataOffset)),
      status_(reg(portBase, portkit::kStatusOffset)),
      control_(reg(portBase, portkit::kControlOffset)) {}

std::string ParallelPortPins::claimKey() const {
  return parallelPortKey(base_);
}

uint8_t portData(LineStep step, bool mosi) {
  const bool clocked = step == LineStep::clockLow || step == LineStep::clockHigh;
  return static_cast<uint8_t>(kStepValues[static_cast<size_t>(step)] |
                              (clocked && mosi ? kMosi : 0));
}

uint8_t portControl(bool held) {
  return held ? kControlHeld : kControlReleased;
}

void ParallelPortPins::drive(LineStep step, bool mosi) {
  portkit::outRegister(data_, portData(step, mosi));
}

bool ParallelPortPins::miso() {
  return (status() & kMiso) != 0;
}

uint8_t ParallelPortPins::status() {
  return portkit::inRegister(status_);
}

void ParallelPortPins::hold(bool held) {
  portkit::outRegister(control_, portControl(held));
}

std::unique_ptr<Link> parallelPortLink(int portBase, std::unique_ptr<portkit::TraceFile> trace) {
  std::unique_ptr<BitBangPins> pins = std::make_unique<ParallelPortPins>(portBase);
  if (trace) pins = std::make_unique<TracedPins>(std::move(pins), std::move(trace));
  return std::make_unique<BitBangLink>(std::move(pins));
}

}  // namespace kesto::engine
