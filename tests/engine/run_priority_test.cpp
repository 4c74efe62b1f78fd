// kestoSetRunPriority: runs at the caller's priority unless asked; asked, at real-time
// priority with locked memory where the process may have them, given back at the end,
// and the first run says what it got.
#include <pthread.h>
#include <sched.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/engine/device_fixture.h"

namespace kesto::test {
namespace {

// The address sanitizer's mlockall answers success and locks nothing.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLocksShow = false;
#else
constexpr bool kLocksShow = true;
#endif

struct Seen {
  int policy;
  bool memoryLocked;
};
std::vector<Seen> seen;

int currentPolicy() {
  int policy = -1;
  sched_param param{};
  pthread_getschedparam(pthread_self(), &policy, &param);
  return policy;
}

// Whether the process has locked memory now: VmLck in /proc/self/status.
bool memoryLocked() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmLck:", 0) == 0) return line.find_first_of("123456789") != std::string::npos;
  }
  return false;
}

int look(const char*, int) {
  seen.push_back({currentPolicy(), memoryLocked()});
  return 1;
}

class RunPriority : public DeviceTest {
 protected:
  void SetUp() override {
    seen.clear();
    open();
  }
  void TearDown() override {
    kestoSetRunPriority(KESTO_PRIORITY_NORMAL);
    DeviceTest::TearDown();
  }
  // Two device queries, and what they said on stderr.
  std::string twoRuns() {
    testing::internal::CaptureStderr();
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(kestoQM4870SPItransaction(nullptr, base, kFastClockHz, kFastSpiHz,
                                          KESTO_ACTION_SIGNATURE, 0, look, nullptr),
                0x01u);
    }
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(RunPriority, RunsKeepTheCallersPriorityUnlessAsked) {
  const int before = currentPolicy();
  EXPECT_EQ(twoRuns(), "");
  ASSERT_FALSE(seen.empty());
  for (const Seen& s : seen) EXPECT_EQ(s.policy, before);
}

TEST_F(RunPriority, AskedARunTakesWhatItMayAndGivesItBack) {
  const int before = currentPolicy();
  EXPECT_EQ(kestoSetRunPriority(KESTO_PRIORITY_REALTIME), KESTO_PRIORITY_NORMAL);
  const std::string said = twoRuns();
  ASSERT_FALSE(seen.empty());
  // One line, from the first run alone.
  ASSERT_EQ(said.find('\n'), said.size() - 1) << said;
  const bool raised = said.rfind("kesto: runs take real-time priority (SCHED_FIFO 10)", 0) == 0;
  if (!raised) {
    EXPECT_EQ(said.rfind("kesto: real-time priority refused (", 0), 0u) << said;
  }
  const bool locked = said.find(" and lock their memory\n") != std::string::npos;
  if (!locked) {
    EXPECT_NE(said.find("; memory not locked ("), std::string::npos) << said;
  }
  for (const Seen& s : seen) {
    EXPECT_EQ(s.policy, raised ? SCHED_FIFO : before);
    if (kLocksShow) {
      EXPECT_EQ(s.memoryLocked, locked);
    }
  }
  EXPECT_EQ(currentPolicy(), before);
  EXPECT_FALSE(memoryLocked());
  // Asked again, the next first run says it again.
  EXPECT_EQ(kestoSetRunPriority(KESTO_PRIORITY_REALTIME), KESTO_PRIORITY_REALTIME);
  EXPECT_EQ(twoRuns(), said);
}

TEST_F(RunPriority, QuietSaysNothingAndAnyOtherModeIsNormal) {
  EXPECT_EQ(kestoSetRunPriority(KESTO_PRIORITY_REALTIME_QUIET), KESTO_PRIORITY_NORMAL);
  EXPECT_EQ(twoRuns(), "");
  EXPECT_EQ(kestoSetRunPriority(7), KESTO_PRIORITY_REALTIME_QUIET);
  EXPECT_EQ(kestoSetRunPriority(KESTO_PRIORITY_NORMAL), KESTO_PRIORITY_NORMAL);
}

}  // namespace
}  // namespace kesto::test
