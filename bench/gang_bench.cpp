// Erase, program and verify of a whole 32 KiB image on 1, 2 and 3 virtual ports at
// once, one thread per port, at the dialog's 300 kHz: each port's time and its ratio
// to one port's protocol floor, the wall time, and what each device saw of the SPI clock;
// at the caller's priority, then at the real-time priority that tarnelc asks for on a
// real port.
#include <cstdio>
#include <latch>
#include <thread>
#include <vector>

#include "bench/full_image.h"
#include "bench/virtual_device.h"
#include "kesto/kesto.h"
#include "platform/clock.h"

namespace {

using namespace kesto::bench;

// Runs the job on as many ports at once; the wall time in seconds.
double runGang(int ports) {
  VirtualDevice devices(kClockOption, ports);
  std::vector<Mem8051> images(static_cast<size_t>(ports));
  for (size_t i = 0; i < images.size(); ++i)
    fillRandomImage(images[i], 4870 + static_cast<unsigned>(i));
  std::vector<uint32_t> results(images.size());
  std::vector<double> seconds(images.size());
  std::latch start(ports + 1);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < images.size(); ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      const uint64_t begin = kesto::platform::monotonicNs();
      results[i] = kestoQM4870SPItransaction(&images[i], devices.base(i), kClockHz, kSpiHz, 3, 0,
                                             nullptr, nullptr);
      seconds[i] = secondsSince(begin);
    });
  }
  const uint64_t begin = kesto::platform::monotonicNs();
  start.arrive_and_wait();
  for (std::thread& t : threads) t.join();
  const double wall = secondsSince(begin);

  std::printf("%d port%s at once: wall %.3f s\n", ports, ports == 1 ? "" : "s", wall);
  for (size_t i = 0; i < images.size(); ++i) {
    Mem8051Destroy(&images[i]);
    std::printf("  LPT%zu  result 0x%08X  %.3f s  ratio %.3f  fastest SPI %.0f Hz  mean %.0f Hz\n",
                i + 1, results[i], seconds[i], seconds[i] / protocolFloorSeconds(),
                devices.fastestSpiHz(i), devices.meanSpiHz(i));
    std::printf("        violations: %s\n", devices.violationCounts(i).c_str());
  }
  return wall;
}

// 1, 2 and 3 ports at once, and the ratios of their walls.
void runGangs() {
  std::vector<double> walls;
  for (int ports = 1; ports <= 3; ++ports) walls.push_back(runGang(ports));
  std::printf("ratio wall(2)/wall(1)  %.3f\n", walls[1] / walls[0]);
  std::printf("ratio wall(3)/wall(1)  %.3f\n", walls[2] / walls[0]);
  std::printf("ratio wall(3)/floor    %.3f\n", walls[2] / protocolFloorSeconds());
}

}  // namespace

int main() {
  std::printf("erase, program and verify of 32768 bytes per port at 14.7456 MHz, 300 kHz bound\n");
  std::printf("  protocol floor of one port  %.3f s; %u processors\n", protocolFloorSeconds(),
              std::thread::hardware_concurrency());
  std::printf("at the caller's priority (other processes take the processors from the runs)\n");
  runGangs();
  // What tarnelc takes on a real port: a loaded machine no longer deschedules the runs.
  std::printf("at real-time priority, as tarnelc runs on a real port (stderr says what it got)\n");
  std::fflush(stdout);
  kestoSetRunPriority(KESTO_PRIORITY_REALTIME);
  runGangs();
  return 0;
}
