#include "tests/gui/dialog_fixture.h"

#include <cstdlib>
#include <thread>

#include "kesto/dialog/view_module_loader.h"
#include "kesto/dialog/wx/wx_session.h"
#include "kesto/kesto.h"
#include "tests/support/lasting_text.h"

namespace kesto::test {

std::string blinkHex() {
  return std::string(KESTO_EXAMPLES_DIR) + "/blink.hex";
}

int programDialog(const KestoStartParameters& s) {
  return kestoProgramDialog(KESTO_START_ARGUMENTS(s));
}

void openBuiltViewModule() {
  std::string reason;
  ASSERT_NE(dialog::openViewModule({KESTO_VIEW_MODULE}, reason), nullptr) << reason;
}

void DialogTest::SetUp() {
  ASSERT_TRUE(xvfb.running());
  openBuiltViewModule();
  setenv("KESTO_VIRTUAL_TARGET", root.file("target.state").c_str(), 1);
  setenv("KESTO_VIRTUAL_OPTIONS", "clock=24", 1);
  ASSERT_EQ(kestoInit(), 1);
}

void DialogTest::TearDown() {
  kestoRelease();
  unsetenv("KESTO_VIRTUAL_TARGET");
  unsetenv("KESTO_VIRTUAL_OPTIONS");
}

KestoStartParameters DialogTest::startWith(const std::string& hexFile) {
  KestoStartParameters start;
  start.hexFile = lastingText(hexFile);
  start.portNumber = 1;
  start.clockMHz = 24.0f;
  return start;
}

int DialogTest::run(const KestoStartParameters& start, const std::function<void()>& script) {
  dialog::WxSession session("kesto", false);
  EXPECT_TRUE(session.running());
  driver.expectDialog();
  std::thread scripted([&] {
    script();
    driver.endIfOpen();
  });
  const int answer = programDialog(start);
  driver.dialogReturned();
  scripted.join();
  return answer;
}

uint32_t verifyDevice(const std::string& hexFile) {
  Mem8051* image = kestoReadHexFile(hexFile.c_str(), 7);
  if (image == nullptr) return 0;
  const uint32_t result = kestoQM4870SPItransaction(
      image, kestoGetParPortBaseAdr(1), 24e6f, 3000000, KESTO_ACTION_VERIFY, 0, nullptr, nullptr);
  Mem8051Destroy(image);
  std::free(image);
  return result;
}

}  // namespace kesto::test
