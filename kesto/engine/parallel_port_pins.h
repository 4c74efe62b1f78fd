// The parallel port's registers as a bit-bang cable's lines: the first link.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kesto/engine/bit_bang_pins.h"
#include "kesto/engine/link.h"

namespace kesto::engine {

// The claim key of the parallel port at base (PortHold, ParallelPortPins).
std::string parallelPortKey(int portBase);

class ParallelPortPins final : public BitBangPins {
 public:
  explicit ParallelPortPins(int portBase);
  std::string claimKey() const override;
  void drive(LineStep step, bool mosi) override;
  bool miso() override;
  void hold(bool held) override;

 private:
  int base_;
  uint16_t data_;
  uint16_t status_;
  uint16_t control_;
};

// The link over the parallel port at portBase.
std::unique_ptr<Link> parallelPortLink(int portBase);

}  // namespace kesto::engine
