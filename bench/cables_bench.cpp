// Erase, program and verify of a whole 32 KiB image over each cable kind at one SPI
// bound on the virtual device: the parallel port, the gpio cable at 2 us per line call
// (a Raspberry Pi's gpiochip through the kernel) and at 10 us per call (a slow I2C
// expander). Prints each run's time, its ratio to the parallel port's and the fastest
// SPI clock the device saw, which never passes the bound. Then the FTDI cable with a
// USB round trip of 125 us: at 300 kHz against the parallel port at 300 kHz, with the
// USB transfers it took, and at 3 MHz from a 24 MHz device against its own floor.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/full_image.h"
#include "bench/virtual_device.h"
#include "kesto/engine/cables.h"
#include "kesto/engine/session.h"
#include "kesto/engine/transaction.h"
#include "kesto/kesto.h"
#include "platform/clock.h"
#include "portkit/virtual_ftdi.h"

namespace {

using namespace kesto;

// A bound that a gpio cable at 2 us per line call can keep: a bit takes three calls
// (the falling edge with MOSI, the read of MISO, the rising edge), as on the port.
constexpr uint32_t kBoundHz = 100000;

struct Figures {
  uint32_t result;
  double seconds;
  double fastestHz;
};

Figures timedRun(bench::VirtualDevice& device, const char* cable, float clockHz = bench::kClockHz,
                 uint32_t boundHz = kBoundHz) {
  engine::CableChoice choice;
  std::string error;
  std::unique_ptr<engine::Link> link;
  if (engine::parseCable(cable, choice, error)) link = choice.kind->open(choice, nullptr, error);
  if (!link) {
    std::fprintf(stderr, "bench-cables: %s: %s\n", cable, error.c_str());
    std::exit(1);
  }
  Mem8051 image;
  bench::fillRandomImage(image, 4870);
  device.target().clearStatistics();
  const uint64_t start = platform::monotonicNs();
  engine::Session session(*link);
  const uint32_t result = session.claimed()
                              ? engine::runTransaction(session, {&image, clockHz, boundHz,
                                                                 KESTO_ACTION_PROGRAM |
                                                                     KESTO_ACTION_VERIFY,
                                                                 0, nullptr})
                              : KESTO_RESULT_PORT_BUSY;
  const double seconds = bench::secondsSince(start);
  Mem8051Destroy(&image);
  return {result, seconds, device.fastestSpiHz()};
}

void withLatency(const char* ns) {
  setenv("KESTO_VIRTUAL_OPTIONS", (std::string(bench::kClockOption) + ",gpio-latency=" + ns).c_str(),
         1);
}

// The FTDI cable's figures on fresh devices; false when a run failed or the device saw
// a violation.
bool ftdiFigures() {
  constexpr const char* kRoundTrip = "usb-round-trip=125000";
  Figures lpt{};
  Figures ftdi{};
  portkit::VirtualFtdiFigures usb;
  uint64_t violations = 0;
  {
    bench::VirtualDevice device(std::string(bench::kClockOption) + "," + kRoundTrip);
    lpt = timedRun(device, "lpt:1", bench::kClockHz, bench::kSpiHz);
    ftdi = timedRun(device, "ftdi", bench::kClockHz, bench::kSpiHz);
    portkit::virtualFtdiFigures("VIRT1", usb);
    violations += device.violations();
  }
  Figures fast{};
  {
    bench::VirtualDevice device(std::string("clock=24,") + kRoundTrip);
    fast = timedRun(device, "ftdi", 24000000.0f, 3000000);
    violations += device.violations();
  }
  const double floor3 = bench::protocolFloorSeconds(3000000);
  std::printf("the ftdi cable, 125 us a USB round trip, the same job\n");
  std::printf("  lpt at 300 kHz       result 0x%08X  %7.3f s\n", lpt.result, lpt.seconds);
  std::printf("  ftdi at 300 kHz      result 0x%08X  %7.3f s  ratio to lpt %.3f (goal at most "
              "1.10)\n",
              ftdi.result, ftdi.seconds, ftdi.seconds / lpt.seconds);
  std::printf("  USB transfers        %llu out, %llu in (256 pages of loads, 256 of reads)\n",
              static_cast<unsigned long long>(usb.outTransfers),
              static_cast<unsigned long long>(usb.inTransfers));
  std::printf("  ftdi at 3 MHz        result 0x%08X  %7.3f s  floor %.3f s  ratio %.3f (goal at "
              "most 1.15)  fastest SPI %.0f Hz\n",
              fast.result, fast.seconds, floor3, fast.seconds / floor3, fast.fastestHz);
  std::printf("  ftdi at 3 MHz against lpt at 300 kHz: %.3f\n", fast.seconds / lpt.seconds);
  std::printf("  device violations    %llu\n", static_cast<unsigned long long>(violations));
  return lpt.result == KESTO_RESULT_SUCCESS && ftdi.result == KESTO_RESULT_SUCCESS &&
         fast.result == KESTO_RESULT_SUCCESS && violations == 0;
}

// The parallel port and the gpio cable at one bound; false when a run failed or the
// bound was passed.
bool gpioFigures() {
  bench::VirtualDevice device(bench::kClockOption);
  const Figures lpt = timedRun(device, "lpt:1");
  withLatency("2000");
  const Figures gpio2 = timedRun(device, "gpio");
  withLatency("10000");
  const Figures gpio10 = timedRun(device, "gpio");
  std::printf("erase, program and verify of 32768 bytes at 14.7456 MHz, %u kHz bound\n",
              kBoundHz / 1000);
  const struct {
    const char* name;
    const Figures& figures;
  } rows[] = {{"lpt", lpt}, {"gpio, 2 us a call", gpio2}, {"gpio, 10 us a call", gpio10}};
  bool passed = true;
  for (const auto& row : rows) {
    std::printf("  %-20s result 0x%08X  %7.3f s  ratio %.3f  fastest SPI %6.0f Hz%s\n",
                row.name, row.figures.result, row.figures.seconds,
                row.figures.seconds / lpt.seconds, row.figures.fastestHz,
                row.figures.fastestHz > kBoundHz ? "  (above the bound)" : "");
    passed = passed && row.figures.result == KESTO_RESULT_SUCCESS &&
             row.figures.fastestHz <= kBoundHz;
  }
  std::printf("  gpio/lpt at 2 us a call: %.3f (goal at most 1.10)\n", gpio2.seconds / lpt.seconds);
  std::printf("  device violations    %s\n", device.violationCounts().c_str());
  return passed;
}

}  // namespace

int main() {
  const bool gpio = gpioFigures();
  const bool ftdi = ftdiFigures();
  return gpio && ftdi ? 0 : 1;
}
