#include "kesto/engine/line_check.h"

#include <algorithm>
#include <vector>

#include "kesto/engine/bit_bang_link.h"
#include "kesto/engine/instructions.h"
#include "kesto/engine/parallel_port_pins.h"
#include "kesto/engine/programming_enable.h"
#include "kesto/kesto.h"

namespace kesto::engine {
namespace {

// Slow enough for the slowest device clock and a long cable.
constexpr float kCheckClockHz = KESTO_MIN_CLOCK_MHZ * 1e6f;
constexpr uint32_t kCheckSpiHz = 100000;

LinePicture noEcho(const std::vector<uint32_t>& answers) {
  const auto all = [&](uint32_t value) {
    return std::all_of(answers.begin(), answers.end(), [=](uint32_t a) { return a == value; });
  };
  if (all(0xFFFFFFFFu)) return LinePicture::misoHigh;
  if (all(0)) return LinePicture::misoLow;
  return LinePicture::garbled;
}

}  // namespace

LineCheck checkLines(int portBase) {
  ParallelPortPins pins(portBase);
  BitBangLink link(pins);
  return checkLines(link);
}

LineCheck checkLines(Link& link) {
  link.calibrate(kCheckClockHz, kCheckSpiHz);
  link.hold();
  std::vector<uint32_t> answers;
  const int attempt = enterProgramming(link, &answers).answeredAt;
  // A device in step echoes the next enable too; on a noisy line an echo can be chance.
  const bool confirmed =
      attempt >= 0 && answerEcho(link.exchange(kProgrammingEnable, false)) == kEnableEcho;
  link.release();
  const uint32_t first = answers.empty() ? 0xFFFFFFFFu : answers.front();
  if (confirmed) return {attempt == 0 ? LinePicture::ready : LinePicture::shifted, attempt, first};
  return {attempt >= 0 ? LinePicture::garbled : noEcho(answers),
          static_cast<int>(answers.size()), first};
}

}  // namespace kesto::engine
