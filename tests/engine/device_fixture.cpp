#include "tests/engine/device_fixture.h"

#include <cstdlib>

namespace kesto::test {
namespace {
ProgressRecorder* current = nullptr;
}

ProgressRecorder::ProgressRecorder() {
  current = this;
}
ProgressRecorder::~ProgressRecorder() {
  current = nullptr;
}

int ProgressRecorder::callback(const char* text, int percent) {
  ProgressRecorder& r = *current;
  r.reports.push_back({text, percent});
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

void DeviceTest::open(const std::string& options) {
  setenv("KESTO_VIRTUAL_TARGET", root.file("target.state").c_str(), 1);
  setenv("KESTO_VIRTUAL_OPTIONS", options.c_str(), 1);
  ASSERT_EQ(kestoInit(), 1);
  base = kestoGetParPortBaseAdr(1);
  ASSERT_EQ(base, 0x378);
  target = vtarget::activeTarget();
  ASSERT_NE(target, nullptr);
}

void DeviceTest::close() {
  if (target != nullptr) {
    // Whatever a test did, the host never broke these rules of the device.
    EXPECT_EQ(stats().count(vtarget::ViolationKind::busy), 0u);
    EXPECT_EQ(stats().count(vtarget::ViolationKind::readAccess), 0u);
    EXPECT_EQ(stats().count(vtarget::ViolationKind::shortReset), 0u);
    EXPECT_EQ(stats().valuesOutsideTable, 0u);
  }
  target = nullptr;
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
