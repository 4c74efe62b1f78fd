// Several virtual ports driven at once from different threads: each call keeps to
// its own port, image, reports and pass state, and a port in use is refused.
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <latch>
#include <mutex>
#include <thread>

#include "tests/engine/device_fixture.h"

namespace kesto::test {
namespace {

using vtarget::InstructionKind;

class Concurrency : public DeviceTest {
 protected:
  // Runs job(port index) on one thread per port, all let go at the same moment.
  void onEveryPort(const std::function<void(size_t)>& job) {
    std::latch start(static_cast<std::ptrdiff_t>(bases.size()));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < bases.size(); ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        job(i);
      });
    }
    for (std::thread& t : threads) t.join();
  }
};

TEST_F(Concurrency, ThreePortsProgramAtOnceEachVerifiedAgainstItsOwnImage) {
  open(kFastClockOption, 3);
  // Different pages, sizes and bytes on each port.
  const struct {
    uint16_t address;
    size_t length;
    uint8_t seed;
  } loads[] = {{0x0000, 300, 0x11}, {0x1F80, 200, 0x5C}, {0x7E00, 512, 0xA7}};
  std::vector<std::vector<uint8_t>> bytes(3);
  std::vector<Image> images(3);
  for (size_t i = 0; i < 3; ++i) {
    for (size_t k = 0; k < loads[i].length; ++k) {
      bytes[i].push_back(static_cast<uint8_t>(loads[i].seed + k * 7));
    }
    images[i].write(loads[i].address, bytes[i]);
  }
  std::vector<uint32_t> results(3);
  std::vector<std::vector<Report>> reports(3);
  onEveryPort([&](size_t i) {
    ProgressRecorder own;
    results[i] = kestoQM4870SPItransaction(images[i].get(), bases[i], kFastClockHz, kFastSpiHz, 3,
                                           0, ProgressRecorder::callback, nullptr);
    reports[i] = own.reports;
  });

  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(results[i], KESTO_RESULT_SUCCESS);
    const vtarget::Target& device = *targets[i];
    const size_t pages = (loads[i].address % 128 + loads[i].length + 127) / 128;
    EXPECT_EQ(device.statistics().count(InstructionKind::writePage), pages);
    EXPECT_EQ(device.statistics().count(InstructionKind::readByte), loads[i].length);
    for (size_t a = 0; a < device.flash().size(); ++a) {
      const bool loaded = a >= loads[i].address && a < loads[i].address + loads[i].length;
      ASSERT_EQ(device.flash()[a], loaded ? bytes[i][a - loads[i].address] : 0xFF) << a;
    }
    // The reports of each call are its own pages only.
    std::vector<std::string> programmed;
    for (const Report& r : reports[i]) {
      if (r.text.rfind("Programming Memory.", 0) == 0) programmed.push_back(r.text);
    }
    std::vector<std::string> expected;
    for (size_t p = 0; p < pages; ++p) {
      char text[40];
      std::snprintf(text, sizeof text, "Programming Memory. (Page 0x%02X)",
                    static_cast<unsigned>(loads[i].address / 128 + p));
      expected.push_back(text);
    }
    EXPECT_EQ(programmed, expected);
  }
}

// A progress callback that stops its thread at the first report until let go, so that
// the test knows the call is under way on its port.
class Gate {
 public:
  static int callback(const char*, int) {
    Gate& g = *held;
    std::unique_lock lock(g.mutex_);
    g.inside_ = true;
    g.changed_.notify_all();
    g.changed_.wait(lock, [&g] { return g.open_; });
    return 0;  // and stop
  }
  void waitInside() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return inside_; });
  }
  void letGo() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  static Gate* held;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool inside_ = false;
  bool open_ = false;
};
Gate* Gate::held = nullptr;

TEST_F(Concurrency, TheSamePortAskedTwiceAtOnceIsRefusedWhileAnotherPortWorks) {
  open(kFastClockOption, 2);
  const struct {
    const char* holder;
    std::function<uint32_t(int)> hold;
  } holders[] = {
      {"transaction",
       [](int port) {
         return kestoQM4870SPItransaction(nullptr, port, kFastClockHz, kFastSpiHz, 16, 0,
                                          Gate::callback, nullptr);
       }},
      {"flash test",
       [](int port) {
         return kestoQM4870PerformFlashTest(0, port, kFastClockHz, kFastSpiHz, Gate::callback,
                                            nullptr);
       }},
  };
  for (const auto& h : holders) {
    SCOPED_TRACE(h.holder);
    Gate gate;
    Gate::held = &gate;
    uint32_t held = 0;
    std::thread holder([&] { held = h.hold(bases[0]); });
    gate.waitInside();

    const size_t traffic = targets[0]->trace().size();
    Image image;
    image.write(0x0100, {1, 2, 3});
    char* name = nullptr;
    EXPECT_EQ(kestoQM4870SPItransaction(image.get(), bases[0], kFastClockHz, kFastSpiHz, 3, 0,
                                        nullptr, &name),
              KESTO_RESULT_PORT_BUSY);
    EXPECT_EQ(kestoQM4870SPItransaction(nullptr, bases[0], kFastClockHz, kFastSpiHz, 8, 0, nullptr,
                                        nullptr),
              KESTO_RESULT_PORT_BUSY);
    EXPECT_EQ(kestoQM4870PerformFlashTest(0, bases[0], kFastClockHz, kFastSpiHz,
                                          ProgressRecorder::callback, &name),
              KESTO_RESULT_PORT_BUSY);
    // Refused before anything: no port traffic, no name, the image as it was, no report.
    EXPECT_EQ(targets[0]->trace().size(), traffic);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(image->usedPages, 1);
    EXPECT_EQ(image->data[0x0101], 2);
    EXPECT_TRUE(progress.reports.empty());
    // The other port is free meanwhile.
    EXPECT_EQ(kestoQM4870SPItransaction(nullptr, bases[1], kFastClockHz, kFastSpiHz, 16, 0, nullptr,
                                        nullptr),
              0x01u);

    gate.letGo();
    holder.join();
    Gate::held = nullptr;
    EXPECT_EQ(held, KESTO_RESULT_STOPPED);
    // Once the holder is done, the port takes calls again.
    EXPECT_EQ(kestoQM4870SPItransaction(nullptr, bases[0], kFastClockHz, kFastSpiHz, 16, 0, nullptr,
                                        nullptr),
              0x01u);
  }
}

TEST_F(Concurrency, FlashTestsOnSeveralPortsKeepTheirOwnPassState) {
  open(kFastClockOption, 3);
  std::vector<uint32_t> results(3);
  std::vector<std::vector<Report>> reports(3);
  onEveryPort([&](size_t i) {
    ProgressRecorder own;
    // Each thread's test has its own pass count: 4, 5 and 6 passes; each stops at its
    // first erase, before programming.
    own.stopAt("Test 1/" + std::to_string(4 + i) + " (All-zeros): Erasing Memory.");
    results[i] = kestoQM4870PerformFlashTest(static_cast<int>(i), bases[i], kFastClockHz,
                                             kFastSpiHz, ProgressRecorder::callback, nullptr);
    reports[i] = own.reports;
  });
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(results[i], KESTO_RESULT_STOPPED);
    const std::string pass = "Test 1/" + std::to_string(4 + i) + " (All-zeros): ";
    std::vector<std::string> texts;
    for (const Report& r : reports[i]) texts.push_back(r.text);
    const std::vector<std::string> expected = {pass + "Checking for device.",
                                               pass + "Setting write cycle time.",
                                               pass + "Erasing Memory."};
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(targets[i]->statistics().count(InstructionKind::chipErase), 0u);
  }
}

}  // namespace
}  // namespace kesto::test
