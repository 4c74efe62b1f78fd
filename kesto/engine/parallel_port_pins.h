// The parallel port's registers as a bit-bang cable's lines: the first link.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kesto/engine/bit_bang_pins.h"
#include "kesto/engine/link.h"
#include "portkit/trace_file.h"

namespace kesto::engine {

// The claim key of the parallel port at base (PortHold, ParallelPortPins).
std::string parallelPortKey(int portBase);

// The data register's value for a step of the lines, and the control register's for
// lines held or let go: what the parallel port writes, and what a trace of another
// cable's lines records for them.
uint8_t portData(LineStep step, bool mosi);
uint8_t portControl(bool held);

class ParallelPortPins final : public BitBangPins {
 public:
  explicit ParallelPortPins(int portBase);
  std::string claimKey() const override;
  void drive(LineStep step, bool mosi) override;
  bool miso() override;
  uint8_t status() override;
  void hold(bool held) override;

 private:
  int base_;
  uint16_t data_;
  uint16_t status_;
  uint16_t control_;
};

// The link over the parallel port at portBase; with a trace, every register access
// recorded in it.
std::unique_ptr<Link> parallelPortLink(int portBase, std::unique_ptr<portkit::TraceFile> trace = nullptr);

}  // namespace kesto::engine
