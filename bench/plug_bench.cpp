// What watching a plug file (plug=PATH, a board that comes and goes) costs the virtual
// device: its model per register access, driven as fast as it goes, without and with a
// plug file; the whole erase, program and verify at the dialog's 300 kHz both ways; and
// a station's delay from the probe that finds a board to its programming's first step,
// with the probe's report handed to the run and with the run querying again.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/full_image.h"
#include "bench/virtual_device.h"
#include "kesto/kesto.h"
#include "platform/clock.h"
#include "vtarget/options.h"
#include "vtarget/port_device.h"

namespace {

using namespace kesto;
using namespace kesto::bench;

constexpr uint64_t kAccesses = 20'000'000;
constexpr uint64_t kAccessNs = 1'000;  // port time between accesses, as a real port's
constexpr int kTurns = 3;

// Clock bits at the port's pace, with MISO read at each: the model's own cost per access.
double nanosecondsPerAccess(const std::string& folder, const std::string& options) {
  std::string error;
  const std::string state = folder + "/model.state";
  std::filesystem::remove(state);
  const std::unique_ptr<vtarget::PortDevice> device = vtarget::openDevice(state, options, error);
  if (!device) {
    std::fprintf(stderr, "bench-plug: %s\n", error.c_str());
    std::exit(1);
  }
  uint64_t portNs = 1'000'000;
  unsigned seen = 0;
  const uint64_t start = platform::monotonicNs();
  for (uint64_t i = 0; i < kAccesses; i += 3) {
    device->writeData(0x49, portNs += kAccessNs);
    seen += device->readStatus(portNs += kAccessNs);
    device->writeData(0x59, portNs += kAccessNs);
  }
  const double ns = static_cast<double>(platform::monotonicNs() - start);
  if (seen == 0) std::fprintf(stderr, "bench-plug: MISO never read 1\n");
  device->close(error);
  return ns / static_cast<double>(kAccesses);
}

constexpr int kProbeTurns = 9;

// What a station's board run tells the bench: when its first step came.
struct FirstStep {
  uint64_t atNs = 0;
};

// From a probe's start (the station's query of the board) to the first step of the
// board's program transaction, in milliseconds; the run stopped there. handed: the probe
// reads in one transaction and its report goes to the run, else the probe is the
// run's two-transaction query and the run queries again.
double probeToProgramMs(const KestoPreparedRun& prepared, bool handed) {
  KestoRunRequest probe{};
  probe.size = sizeof probe;
  probe.action = KESTO_ACTION_DEVICE_INFO;
  probe.portNumber = 1;
  probe.clockMHz = kClockHz / 1e6f;
  probe.flags = handed ? KESTO_RUN_QUERY_AT_ONCE : 0u;
  KestoDeviceReport found{};
  KestoRunSink probeSink{};
  probeSink.size = sizeof probeSink;
  probeSink.context = &found;
  probeSink.problem = [](void*, int, const char*, const char*) {};
  probeSink.device = [](void* context, const KestoDeviceReport* report) {
    *static_cast<KestoDeviceReport*>(context) = *report;
  };
  FirstStep first;
  KestoRunSink runSink{};
  runSink.size = sizeof runSink;
  runSink.context = &first;
  runSink.problem = [](void*, int, const char*, const char*) {};
  runSink.progress = [](void* context, const char*, int) {
    static_cast<FirstStep*>(context)->atNs = platform::monotonicNs();
    return 0;
  };
  const uint64_t start = platform::monotonicNs();
  if (kestoRun(&probe, &probeSink) != KESTO_RUN_SUCCEEDED) {
    std::fprintf(stderr, "bench-plug: the probe found no device\n");
    std::exit(1);
  }
  KestoBoardRun board{};
  board.size = sizeof board;
  board.cable = "lpt:1";
  board.found = handed ? &found : nullptr;
  kestoRunOnBoard(&prepared, &board, &runSink);
  if (first.atNs == 0) {
    std::fprintf(stderr, "bench-plug: the board's run made no step\n");
    std::exit(1);
  }
  return static_cast<double>(first.atNs - start) / 1e6;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void printProbeDelays(const std::string& folder) {
  const std::string hex = folder + "/page.hex";
  std::ofstream(hex) << ":03000000020003F8\n:00000001FF\n";
  const VirtualDevice device(kClockOption);
  KestoRunRequest request{};
  request.size = sizeof request;
  request.action = KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY;
  request.hexFile = hex.c_str();
  request.portNumber = 1;
  request.clockMHz = kClockHz / 1e6f;
  KestoRunSink quiet{};
  quiet.size = sizeof quiet;
  int outcome = 0;
  KestoPreparedRun* prepared = kestoPrepareRun(&request, &quiet, &outcome);
  if (prepared == nullptr) {
    std::fprintf(stderr, "bench-plug: the run was not prepared (%d)\n", outcome);
    std::exit(1);
  }
  std::vector<double> again;
  std::vector<double> handed;
  for (int turn = 0; turn < kProbeTurns; ++turn) {
    again.push_back(probeToProgramMs(*prepared, false));
    handed.push_back(probeToProgramMs(*prepared, true));
  }
  kestoReleaseRun(prepared);
  std::printf("a station's probe of a board to its programming's first step, at 14.7456 MHz\n");
  std::printf("(the median of %d turns each, taken in turn; each transaction calibrates, the\n"
              "program's own before its first step too)\n",
              kProbeTurns);
  std::printf("  probe of two transactions, the run queries again  %7.1f ms (4 before the program's)\n",
              median(again));
  std::printf("  probe of one, its report handed to the run        %7.1f ms (1 before the program's)\n",
              median(handed));
}

}  // namespace

int main() {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/kesto-plug-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string plug = pattern + "/board.plug";
  std::ofstream(plug).flush();
  const std::string watched = std::string(kClockOption) + ",plug=" + plug;

  std::printf("the virtual device's model per register access, one access a us of port time\n");
  std::printf("(the best of %d turns each, taken in turn)\n", kTurns);
  double plain = 1e9;
  double looking = 1e9;
  for (int turn = 0; turn < kTurns; ++turn) {
    plain = std::min(plain, nanosecondsPerAccess(pattern, kClockOption));
    looking = std::min(looking, nanosecondsPerAccess(pattern, watched));
  }
  std::printf("  without a plug file   %.1f ns\n", plain);
  std::printf("  plug file watched     %.1f ns (looked at every %llu ms of port time)\n", looking,
              static_cast<unsigned long long>(vtarget::kPlugLookNs / 1'000'000));

  std::printf("erase, program and verify of 32768 bytes at 14.7456 MHz, 300 kHz bound\n");
  std::printf("                        measured  ratio to the floor  result\n");
  const double floor = protocolFloorSeconds();
  uint32_t worst = KESTO_RESULT_SUCCESS;
  for (const auto& [name, options] : {std::pair{"without a plug file", std::string(kClockOption)},
                                      std::pair{"plug file watched", watched}}) {
    const VirtualDevice device(options);
    const auto [result, seconds] = programRandomImage(device.base());
    std::printf("  %-20s %8.3f s  %18.3f  0x%08X\n", name, seconds, seconds / floor, result);
    if (result != KESTO_RESULT_SUCCESS) worst = result;
  }
  printProbeDelays(pattern);
  std::filesystem::remove_all(pattern);
  return worst == KESTO_RESULT_SUCCESS ? 0 : 1;
}
