// The state file between processes: a second process sees what the first wrote, and a
// process killed at any moment leaves a file that loads.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/vtarget/target_fixture.h"
#include "vtarget/device_state.h"

namespace kesto::vtarget::test {
namespace {

// Runs body in a child process; the child's exit status (the body's answer).
template <class Body>
int inChild(Body body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(TargetTest, SecondProcessReadsWhatTheFirstProgrammed) {
  const std::string path = statePath();
  // The child dies without closing: the save after write page is all there is.
  ASSERT_EQ(inChild([&] {
              std::string error;
              std::unique_ptr<PortDevice> device = openDevice(path, "", error);
              if (device == nullptr) return 1;
              SpiHost child(*device);
              if (child.enterProgramming() != 1) return 2;
              child.programPage(0x40, pagePattern(0x77));
              return 0;
            }),
            0);
  open();
  ASSERT_EQ(host().enterProgramming(), 1);
  for (unsigned offset : {0u, 1u, 64u, 127u}) {
    EXPECT_EQ(host().readByte(0x40 * 128 + offset), pagePattern(0x77)[offset]) << offset;
  }
}

TEST_F(TargetTest, KilledDuringSavesTheFileAlwaysLoads) {
  open();
  device_.reset();
  const std::string path = statePath();
  for (int round = 0; round < 20; ++round) {
    const pid_t pid = fork();
    if (pid == 0) {
      // Erase and program page 0 with one value, again and again: a save every step.
      std::string error;
      std::unique_ptr<PortDevice> device = openDevice(path, "", error);
      if (device == nullptr) _exit(1);
      SpiHost child(*device, {.halfBitNs = 200, .readDelayNs = 5'000, .accessNs = 0});
      for (uint8_t value = 0;; ++value) {
        child.enterProgramming();
        child.chipErase();
        child.enterProgramming();
        child.programPage(0, std::vector<uint8_t>(128, value));
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(20'000 + 2'000 * round));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own: " << status;
    DeviceState saved;
    std::string error;
    ASSERT_EQ(loadState(path, saved, error), LoadResult::loaded) << round << ": " << error;
    // Either erased or one whole page of one value.
    EXPECT_TRUE(std::all_of(saved.flash.begin(), saved.flash.begin() + 128, [&](uint8_t b) {
      return b == saved.flash[0];
    })) << round;
    EXPECT_TRUE(std::all_of(saved.flash.begin() + 128, saved.flash.end(), [](uint8_t b) {
      return b == 0xFF;
    })) << round;
  }
}

}  // namespace
}  // namespace kesto::vtarget::test
