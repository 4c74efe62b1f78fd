// A driver that cannot be opened or closed: the messages, what kestoInit and
// kestoRelease answer, and the state they leave behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "kesto/kesto.h"
#include "tests/library/expected_texts.h"
#include "tests/library/library_fixture.h"

namespace kesto::test {
namespace {

class DriverOpenTest : public LibraryTest {
 public:
  // The virtual port's lock taken through another open file, as another process would.
  void holdVirtualPortElsewhere() {
    useVirtualPort();
    // Another process holds the state file itself.
    heldFd = ::open(stateFile().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(heldFd, 0);
    ASSERT_EQ(::flock(heldFd, LOCK_EX | LOCK_NB), 0);
  }
  void refuseStateFile() {
    useVirtualPort();
    device->openError = "target.state: not a state file";
  }
  void allPortsBusy() {
    usePorts({0x378, 0x278});
    for (FakeParport& port : machine.ports) port.claimErrno = EBUSY;
  }
  void noPortRights() {
    usePorts({0x378});
    machine.openErrors["/dev/parport0"] = EACCES;
    machine.iopermErrno = EPERM;
  }

 protected:
  void TearDown() override {
    LibraryTest::TearDown();
    if (heldFd >= 0) ::close(heldFd);
  }
  int heldFd = -1;
};

struct RefusalCase {
  const char* name;
  void (DriverOpenTest::*arrange)();
};

TEST_F(DriverOpenTest, ADriverThatCannotBeOpenedIsReportedAndLeavesTheRegistration) {
  const RefusalCase cases[] = {
      {"virtual port held elsewhere", &DriverOpenTest::holdVirtualPortElsewhere},
      {"virtual device refuses its state file", &DriverOpenTest::refuseStateFile},
      {"every real port busy", &DriverOpenTest::allPortsBusy},
      {"no rights to the real port", &DriverOpenTest::noPortRights},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    (this->*c.arrange)();
    presenter.boxes.clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(kestoInit(), 0);
    const std::string reasons = testing::internal::GetCapturedStderr();
    EXPECT_NE(reasons, "");  // the kit tells why

    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].caption, kDriverErrorCaption);
    EXPECT_EQ(presenter.boxes[0].text, unableToLoadText(ntDriverPath()));
    EXPECT_EQ(presenter.boxes[0].style, kTaskModalOk);
    EXPECT_EQ(registrations(), 1);

    // Still Loaded: no port is reached and none is known.
    const size_t calls = machine.calls.size();
    kestoWrite(0x378, 0xC8);
    EXPECT_EQ(kestoRead(0x379), 0);
    EXPECT_EQ(machine.calls.size(), calls);
    EXPECT_TRUE(device->writes.empty());
    EXPECT_EQ(kestoGetNumParPorts(), 1);
    EXPECT_EQ(kestoGetParPortBaseAdr(1), 0);

    EXPECT_EQ(kestoRelease(), 1);
    EXPECT_EQ(registrations(), 0);
    EXPECT_EQ(presenter.boxes.size(), 1u);

    // Back to a machine whose ports are free.
    if (heldFd >= 0) ::close(heldFd);
    heldFd = -1;
    device->openError.clear();
    unsetenv("KESTO_VIRTUAL_TARGET");
    machine.ports.clear();
    machine.openErrors.clear();
    machine.iopermErrno = 0;
  }
}

TEST_F(DriverOpenTest, ADriverThatStaysOpenIsReportedAndTheLibraryStaysReady) {
  useVirtualPort();
  ASSERT_EQ(kestoInit(), 1);
  device->closeError = "target.state: cannot be saved";
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    testing::internal::CaptureStderr();
    EXPECT_EQ(kestoRelease(), 0);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(presenter.boxes.size(), static_cast<size_t>(attempt));
    EXPECT_EQ(presenter.boxes.back().caption, kDriverErrorCaption);
    EXPECT_EQ(presenter.boxes.back().text, kUnableToReleaseText);
    EXPECT_EQ(presenter.boxes.back().style, kTaskModalOk);
    EXPECT_EQ(registrations(), 0);  // removed before the driver is closed

    // The flag stays set: the port is still reached through the driver.
    device->status = static_cast<uint8_t>(0x40 + attempt);
    EXPECT_EQ(kestoRead(0x379), 0x40 + attempt);
    kestoWrite(0x378, 0xC9);
    EXPECT_EQ(device->writes.size(), static_cast<size_t>(attempt));
  }

  // Ready still: kestoInit registers again without reopening.
  EXPECT_EQ(kestoInit(), 1);
  EXPECT_EQ(deviceOpens, 1);
  EXPECT_EQ(registrations(), 1);

  device->closeError.clear();
  EXPECT_EQ(kestoRelease(), 1);
  EXPECT_EQ(device->closes, 3);
  EXPECT_EQ(kestoRead(0x379), 0);
  EXPECT_EQ(presenter.boxes.size(), 2u);
}

}  // namespace
}  // namespace kesto::test
