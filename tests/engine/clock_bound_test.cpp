// The SPI bound on every rising-to-rising SCK period, whatever the lines' accesses
// cost after the link was calibrated: slow while it calibrates and fast afterwards,
// and the reverse. The strict device sees every period.
#include <cmath>
#include <memory>

#include "kesto/engine/bit_bang_link.h"
#include "kesto/engine/parallel_port_pins.h"
#include "kesto/engine/session.h"
#include "kesto/engine/transaction.h"
#include "platform/clock.h"
#include "tests/engine/device_fixture.h"

namespace kesto::test {
namespace {

// The parallel port's lines, each access taking the latency before it reaches the
// port (as a bus cycle does), one latency until the session holds the lines (its
// calibration) and another from then on.
class ChangingPins final : public engine::BitBangPins {
 public:
  ChangingPins(int portBase, uint64_t calibratingNs, uint64_t heldNs)
      : pins_(portBase), calibratingNs_(calibratingNs), heldNs_(heldNs) {}
  std::string claimKey() const override { return pins_.claimKey(); }
  void drive(engine::LineStep step, bool mosi) override {
    settle();
    pins_.drive(step, mosi);
  }
  bool miso() override {
    settle();
    return pins_.miso();
  }
  void hold(bool held) override {
    held_ = held_ || held;
    pins_.hold(held);
  }

 private:
  void settle() const {
    const uint64_t until = platform::monotonicNs() + (held_ ? heldNs_ : calibratingNs_);
    while (platform::monotonicNs() < until) {
    }
  }
  engine::ParallelPortPins pins_;
  uint64_t calibratingNs_;
  uint64_t heldNs_;
  bool held_ = false;
};

// What a period may come short of the bound by: nothing, but under the address
// sanitizer the virtual device's own instrumented work around each edge it times varies
// by more than the pacing's hundredth, so there its readings may fall a few hundredths
// short (its timing checks, which stand for the device, still see every period).
#if defined(__SANITIZE_ADDRESS__)
constexpr double kPeriodSlack = 0.03;
#else
constexpr double kPeriodSlack = 0.0;
#endif

class ClockBound : public DeviceTest {};

TEST_F(ClockBound, NoPeriodIsShorterThanTheBoundsWhenTheAccessesChangeAfterCalibration) {
  const struct {
    const char* name;
    uint64_t calibratingNs;
    uint64_t heldNs;
    float clockHz;
    uint32_t maxSpiHz;
  } cases[] = {
      {"slow while calibrating, fast after", 1000, 0, 14745600.0f, 300000},
      {"fast while calibrating, slow after", 0, 1000, 14745600.0f, 300000},
      {"slow, then fast, at a high bound", 300, 0, 24000000.0f, 2000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open("strict,clock=" + std::to_string(c.clockHz / 1e6f));
    uint32_t spiHz = 0;  // what the link measured its words' periods at
    Image image;
    std::vector<uint8_t> bytes(200);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i ^ 0x5A);
    image.write(0x1000, bytes);
    {
      ChangingPins pins(base, c.calibratingNs, c.heldNs);
      engine::BitBangLink link(pins);
      engine::Session session(link);
      ASSERT_TRUE(session.claimed());
      EXPECT_EQ(engine::runTransaction(session, {image.get(), c.clockHz, c.maxSpiHz,
                                                 KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY,
                                                 0x02, nullptr}),
                KESTO_RESULT_SUCCESS);
      EXPECT_EQ(engine::runTransaction(session, {nullptr, c.clockHz, c.maxSpiHz,
                                                 KESTO_ACTION_READ_LOCK, 0, nullptr}),
                0x02u);
      spiHz = link.effectiveSpiHz();
    }
    for (size_t kind = 0; kind < vtarget::kViolationKinds; ++kind) {
      EXPECT_EQ(stats().violations[kind], 0u) << vtarget::kViolationNames[kind];
    }
    ASSERT_NE(stats().shortestPeriodNs, vtarget::kNotSeen);
    const double boundNs = 1e9 / engine::spiClockHz(c.clockHz, c.maxSpiHz);
    EXPECT_GE(static_cast<double>(stats().shortestPeriodNs),
              std::floor(boundNs * (1.0 - kPeriodSlack)));
    // The clock the link tells is what its periods took: within the bound, and no faster
    // than the fastest period the device saw (the host's readings a few ns apart).
    EXPECT_LE(spiHz, engine::spiClockHz(c.clockHz, c.maxSpiHz));
    EXPECT_LE(static_cast<double>(spiHz), 1.01e9 / static_cast<double>(stats().shortestPeriodNs));
    EXPECT_GT(spiHz, 0u);
    close();
    std::remove(root.file("target.state").c_str());
  }
}

}  // namespace
}  // namespace kesto::test
