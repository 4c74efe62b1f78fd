// A board's run in C++, as an orchestration that probed the board calls it: a device
// report the probe just made is taken in place of a second query, so that the board
// costs only the run's own transactions.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "kesto/run/run.h"
#include "tests/engine/device_fixture.h"

namespace kesto::test {
namespace {

using vtarget::InstructionKind;

class RecordingSink final : public run::RunSink {
 public:
  void status(const std::string& text) override { events.push_back("status " + text); }
  void position(int) override {}
  bool progress(const char*, int) override { return true; }
  bool ask(run::Question, const std::string&, const std::string&) override { return true; }
  void problem(run::Input, const std::string&, const std::string& text, unsigned) override {
    events.push_back("problem " + text);
  }
  void port(int number, int) override { events.push_back("port " + std::to_string(number)); }
  void device(const run::DeviceReport& report) override {
    events.push_back("device " + report.deviceId);
  }
  void skippedText(long, long) override {}
  void finished(run::Outcome, uint32_t, const std::string& message) override {
    events.push_back("finished " + message);
  }
  std::vector<std::string> events;
};

class PortRuns : public DeviceTest {};

TEST_F(PortRuns, AReportJustMadeIsTakenInsteadOfASecondQuery) {
  open();
  const std::string file = root.file("code.hex");
  std::ofstream(file) << ":03000000020003F8\n:00000001FF\n";
  run::Request request;
  request.action = KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY;
  request.hexFile = file;
  request.clockMHz = 24.0f;
  RecordingSink sink;
  const std::unique_ptr<run::Job> job = run::Job::prepare(request, sink);
  ASSERT_NE(job, nullptr);

  run::DeviceReport probed;
  ASSERT_EQ(run::queryDevice(1, request.clockMHz, sink, &probed), run::QueryResult::kUnlocked);
  const uint64_t enables = count(InstructionKind::programmingEnable);
  const uint64_t signatures = count(InstructionKind::readSignature);
  const uint64_t lockReads = count(InstructionKind::readLockBits);
  sink.events.clear();

  run::PortRun board(*job, sink, 1);
  EXPECT_EQ(board.check(&probed), std::nullopt);
  // Nothing went over the wire: the probe's report stands for the query.
  EXPECT_EQ(count(InstructionKind::programmingEnable), enables);
  EXPECT_EQ(sink.events, (std::vector<std::string>{"port 1", "device " + probed.deviceId,
                                                   "status Device information successfully obtained!"}));
  EXPECT_EQ(board.execute(), run::Outcome::kSucceeded);
  // The program and verify read neither; only the refresh of the device information
  // after them does, two reads that agree of each.
  EXPECT_EQ(count(InstructionKind::readSignature), signatures + 2);
  EXPECT_EQ(count(InstructionKind::readLockBits), lockReads + 2);
}

}  // namespace
}  // namespace kesto::test
