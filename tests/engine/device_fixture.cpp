/*
 * Starts the library on one to three virtual ports for a test, shuts it down afterwards, and
 * supplies the progress callback that records reports. open() hands the state files and options
 * over through environment variables, sets them before kestoInit(), then fills bases and targets
 * in port order, with the first entry doubling as base and target. The callback finds its recorder
 * through a thread-local pointer, so a recorder must be alive on the thread the callback runs on.
 * close() reads the device statistics while the library is still up and only then releases it and
 * clears the variables.
 */
#include "tests/engine/device_fixture.h"

#include <cstdlib>

namespace kesto::test {
namespace {
// Each thread reports into the recorder it made, so that calls on several ports at
// once keep their reports apart.
thread_local ProgressRecorder* current = nullptr;
}  // namespace

ProgressRecorder::ProgressRecorder() {
  current = this;
}
// Clears the pointer instead of going back to an earlier recorder, so a thread should have one
// recorder at a time.
ProgressRecorder::~ProgressRecorder() {
  current = nullptr;
}

int ProgressRecorder::callback(const char* text, int percent) {
  ProgressRecorder& r = *current;
  r.reports.push_back({text, percent});
  // An empty prefix would match every text, hence the check for it. The stop answer is given once:
  // later matches get 1 until stopAt() arms it again.
  if (!r.stopped_ && !r.stopPrefix_.empty() && r.reports.back().text.rfind(r.stopPrefix_, 0) == 0) {
    r.stopped_ = true;
    return 0;
  }
  return 1;
}

std::vector<int> ProgressRecorder::percents(const std::string& prefix) const {
  std::vector<int> out;
  for (const Report& r : reports) {
    if (r.text.rfind(prefix, 0) == 0) out.push_back(r.percent);
  }
  return out;
}

int ProgressRecorder::indexOf(const std::string& prefix) const {
  for (size_t i = 0; i < reports.size(); ++i) {
    if (reports[i].text.rfind(prefix, 0) == 0) return static_cast<int>(i);
  }
  return -1;
}

std::string DeviceTest::stateFile(int n) const {
  return root.file(n == 1 ? "target.state" : "target" + std::to_string(n) + ".state");
}

void DeviceTest::open(const std::string& options, int ports) {
  std::string files;
  // Paths are joined by colons in port order, for two ports target.state then target2.state, each
  // under the test's root.
  for (int n = 1; n <= ports; ++n) files += (n == 1 ? "" : ":") + stateFile(n);
  setenv("KESTO_VIRTUAL_TARGET", files.c_str(), 1);
  setenv("KESTO_VIRTUAL_OPTIONS", options.c_str(), 1);
  ASSERT_EQ(kestoInit(), 1);
  ASSERT_EQ(kestoGetNumParPorts(), ports);
  constexpr int kBases[] = {0x378, 0x278, 0x3BC};
  for (int n = 1; n <= ports; ++n) {
    bases.push_back(kestoGetParPortBaseAdr(n));
    ASSERT_EQ(bases.back(), kBases[n - 1]);
    targets.push_back(vtarget::activeTarget(stateFile(n)));
    ASSERT_NE(targets.back(), nullptr);
  }
  base = bases.front();
  target = targets.front();
  ASSERT_EQ(vtarget::activeTarget(), target);
}

void DeviceTest::close() {
  for (const vtarget::Target* t : targets) {
    // Whatever a test did, the host never broke these rules of the device.
    const vtarget::Statistics& s = t->statistics();
    EXPECT_EQ(s.count(vtarget::ViolationKind::busy), 0u) << t->stateFile();
    EXPECT_EQ(s.count(vtarget::ViolationKind::readAccess), 0u) << t->stateFile();
    EXPECT_EQ(s.count(vtarget::ViolationKind::shortReset), 0u) << t->stateFile();
    EXPECT_EQ(s.valuesOutsideTable, 0u) << t->stateFile();
  }
  target = nullptr;
  targets.clear();
  bases.clear();
  EXPECT_EQ(kestoRelease(), 1);
  kestoSetSimulationMode(0);
  unsetenv("KESTO_VIRTUAL_TARGET");
  unsetenv("KESTO_VIRTUAL_OPTIONS");
}

uint32_t DeviceTest::run(Mem8051* image, int action, int lockFlags, char** name) {
  return kestoQM4870SPItransaction(image, base, kFastClockHz, kFastSpiHz, action, lockFlags,
                                   ProgressRecorder::callback, name);
}

void Image::write(uint16_t address, const std::vector<uint8_t>& bytes) {
  kestoWriteTo8051Mem(&mem_, bytes.data(), address, static_cast<int32_t>(bytes.size()));
}

}  // namespace kesto::test
