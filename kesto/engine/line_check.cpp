#include "kesto/engine/line_check.h"

#include <algorithm>
#include <vector>

#include "kesto/engine/instructions.h"
#include "kesto/engine/spi_lines.h"
#include "kesto/engine/spi_link.h"
#include "kesto/kesto.h"
#include "portkit/registers.h"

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
  const SpiDelays delays = SpiCalibrateDelays(portBase, kCheckClockHz, kCheckSpiHz);
  portkit::outRegister(static_cast<uint16_t>(portBase + kControlRegister), kControlHeld);
  std::vector<uint32_t> answers;
  const int attempt = SpiEnterAttempts(portBase, delays.halfBit, &answers);
  // A device in step echoes the next enable too; on a noisy line an echo can be chance.
  const bool confirmed =
      attempt >= 0 && answerEcho(SpiExchange(kProgrammingEnable, portBase, delays.halfBit,
                                             SpiWait{})) == kEnableEcho;
  SpiReleaseTarget(portBase);
  const uint32_t first = answers.empty() ? 0xFFFFFFFFu : answers.front();
  if (confirmed) return {attempt == 0 ? LinePicture::ready : LinePicture::shifted, attempt, first};
  return {attempt >= 0 ? LinePicture::garbled : noEcho(answers),
          static_cast<int>(answers.size()), first};
}

}  // namespace kesto::engine
