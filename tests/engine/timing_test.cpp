// SPI timing as the device sees it: no phase too short at the slowest and fastest
// device clocks and on slow ports, and no SCK period shorter than the bound's. How close
// to the bound it comes is a speed figure, printed by bench-transaction.
#include <cmath>

#include "kesto/engine/spi_link.h"
#include "tests/engine/device_fixture.h"

namespace kesto::test {
namespace {

class Timing : public DeviceTest {};

TEST_F(Timing, StrictDeviceSeesNoViolationAndTheBoundHolds) {
  const struct {
    const char* options;
    float clockHz;
    uint32_t maxSpiHz;
  } cases[] = {
      {"strict,clock=3", 3000000.0f, 300000},
      {"strict,clock=24", 24000000.0f, 300000},
      {"strict,clock=24", 24000000.0f, 4000000},
      // Ports whose every access takes long, as a ppdev request or a bus cycle does:
      // the link runs against its port, never faster than the bound.
      {"strict,clock=24,latency=300", 24000000.0f, 4000000},
      {"strict,clock=14.7456,latency=1000:500", 14745600.0f, 300000},
      {"strict,clock=3,latency=2000", 3000000.0f, 300000},
  };
  for (const auto& c : cases) {
    open(c.options);
    Image image;
    std::vector<uint8_t> bytes(200);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i ^ 0x5A);
    image.write(0x1000, bytes);
    ASSERT_EQ(kestoQM4870SPItransaction(image.get(), base, c.clockHz, c.maxSpiHz, 3, 0x02, nullptr,
                                        nullptr),
              KESTO_RESULT_SUCCESS)
        << c.options;
    EXPECT_EQ(
        kestoQM4870SPItransaction(nullptr, base, c.clockHz, c.maxSpiHz, 8, 0, nullptr, nullptr),
        0x02u)
        << c.options;
    for (size_t kind = 0; kind < vtarget::kViolationKinds; ++kind) {
      EXPECT_EQ(stats().violations[kind], 0u) << c.options << " " << vtarget::kViolationNames[kind];
    }
    // The shortest of every rising-to-rising period: none below the bound's.
    const double boundNs = 1e9 / engine::spiClockHz(c.clockHz, c.maxSpiHz);
    ASSERT_NE(stats().shortestPeriodNs, vtarget::kNotSeen);
    EXPECT_GE(static_cast<double>(stats().shortestPeriodNs), std::floor(boundNs))
        << c.options << " " << c.maxSpiHz;
    close();
    std::remove(root.file("target.state").c_str());
  }
}

}  // namespace
}  // namespace kesto::test
