// "Get From Device", the read-lock question and a run start with no device.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/dialog/dialog_fixture.h"

namespace kesto::test {
namespace {

using vtarget::InstructionKind;

constexpr const char* kNoContact = "Unable to contact a device on parallel port!";
constexpr const char* kReadLocked =
    "The device has read lock enabled.\nAttempt to perform action anyway?";

class DeviceInfo : public DialogTest {};

TEST_F(DeviceInfo, GetFromDeviceShowsLockStateAndIdentityAndReturnsToIdle) {
  const struct {
    const char* name;
    int lockFlags;
    const char* lockStatus;
  } cases[] = {
      {"unlocked", 0x00, "No Read Lock, No boot write lock,\r\nUpper 0 bytes write locked."},
      {"locked", 0x1B, " Read Lock,  boot write lock,\r\nUpper 8192 bytes write locked."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(std::string(kFastClockOption) + ",signature=0x02");
    program(0x0000, {0x02}, c.lockFlags);
    KestoStartParameters parameters = interactive();
    parameters.enablePort = 0;  // the enable flags come back after the query
    restart(parameters);
    ASSERT_TRUE(view->press(IDC_GET_FROM_DEVICE));
    EXPECT_EQ(view->text(IDC_LOCK_STATUS), c.lockStatus);
    EXPECT_EQ(view->text(IDC_DEVICE_ID), "02: Vantrel QM4870 (Rev 2)");
    EXPECT_EQ(view->text(IDC_STATUS), "Device information successfully obtained!");
    EXPECT_TRUE(presenter.boxes.empty());
    EXPECT_FALSE(gui->busy());
    EXPECT_TRUE(view->enabled(IDOK));
    EXPECT_TRUE(view->enabled(IDC_GET_FROM_DEVICE));
    EXPECT_FALSE(view->enabled(IDC_PORT));
    EXPECT_EQ(view->text(IDCANCEL), "Exit");
    EXPECT_FALSE(gui->failed());  // the query alone never sets it
    end();
    close();
    std::remove(root.file("target.state").c_str());
  }
}

TEST_F(DeviceInfo, NoDeviceGivesTheDeviceErrorBox) {
  start(interactive(), std::string(kFastClockOption) + ",absent");
  ASSERT_TRUE(view->press(IDC_GET_FROM_DEVICE));
  EXPECT_TRUE(onlyBox(kNoContact, "Device Error!", standins::kMbIconError));
  EXPECT_EQ(view->text(IDC_STATUS), "Unable to obtain device information!");
  EXPECT_EQ(view->text(IDC_DEVICE_ID), "-");
  EXPECT_FALSE(gui->busy());
  EXPECT_TRUE(view->enabled(IDOK));
  EXPECT_FALSE(gui->failed());
}

// The lock bits are read first: when only the signature read fails, the lock status
// field shows what the lock read gave.
TEST_F(DeviceInfo, ASignatureReadThatFailsLeavesTheLockReadShown) {
  // The lock read's instructions are answered; the device is gone for the signature's.
  start(interactive(), std::string(kFastClockOption) + ",stop=4");
  const std::string before = view->text(IDC_LOCK_STATUS);
  ASSERT_TRUE(view->press(IDC_GET_FROM_DEVICE));
  EXPECT_TRUE(onlyBox(kNoContact, "Device Error!", standins::kMbIconError));
  EXPECT_EQ(view->text(IDC_STATUS), "Unable to obtain device information!");
  EXPECT_NE(before, view->text(IDC_LOCK_STATUS));
  EXPECT_EQ(view->text(IDC_LOCK_STATUS),
            "No Read Lock, No boot write lock,\r\nUpper 0 bytes write locked.");
  EXPECT_EQ(view->text(IDC_DEVICE_ID), "-");
}

TEST_F(DeviceInfo, NoDeviceStopsTheRunStartAndSetsTheFailureFlag) {
  open(std::string(kFastClockOption) + ",absent");
  restart(interactive(hexFile("code.hex", 0, {0x02})));
  ASSERT_TRUE(view->press(IDOK));
  EXPECT_EQ(captions(), std::vector<std::string>{"Device Error!"});
  EXPECT_EQ(presenter.boxes.at(0).text, kNoContact);
  EXPECT_EQ(view->text(IDC_STATUS), "Unable to obtain device information!");
  EXPECT_TRUE(gui->failed());
  EXPECT_FALSE(gui->busy());
  EXPECT_EQ(view->appMessages(), 0);  // no worker ran
}

TEST_F(DeviceInfo, ReadLockedDeviceIsAskedAboutBeforeVerifyOrRead) {
  const std::vector<uint8_t> code = {0x02, 0x01};
  for (int radio : {IDC_VERIFY, IDC_READ}) {
    SCOPED_TRACE(radio);
    open();
    program(0x0000, code, KESTO_LOCK_READ);
    target->clearStatistics();
    presenter.boxes.clear();
    restart(interactive(hexFile("code.hex", 0x0000, code)));
    ASSERT_TRUE(view->press(radio));
    if (radio == IDC_READ) presenter.answer(standins::kIdOk);  // overwrite the file
    presenter.answer(standins::kIdNo);
    ASSERT_TRUE(view->press(IDOK));
    ASSERT_FALSE(presenter.boxes.empty());
    EXPECT_EQ(presenter.boxes.back().text, kReadLocked);
    EXPECT_EQ(presenter.boxes.back().caption, "Error!");
    EXPECT_EQ(presenter.boxes.back().style, standins::kMbYesNo | standins::kMbIconError);
    EXPECT_EQ(view->text(IDC_STATUS), "Aborted due to read-locked device.");
    EXPECT_EQ(view->control(IDC_PROGRESS).progress, 100);
    EXPECT_TRUE(gui->failed());
    EXPECT_EQ(count(InstructionKind::readByte), 0u);
    EXPECT_EQ(view->appMessages(), 0);
    end();
    close();
    std::remove(root.file("target.state").c_str());
  }
}

TEST_F(DeviceInfo, ReadLockedDeviceAnsweredYesIsVerified) {
  open();
  program(0x0000, {0x02, 0x01}, KESTO_LOCK_READ);
  restart(interactive(hexFile("code.hex", 0x0000, {0x02, 0x01})));
  ASSERT_TRUE(view->press(IDC_VERIFY));
  presenter.answer(standins::kIdYes);
  ASSERT_TRUE(view->press(IDOK));
  EXPECT_EQ(presenter.boxes.at(0).text, kReadLocked);
  // A read-locked device reads back as something other than the code.
  EXPECT_EQ(view->text(IDC_STATUS), "Verify failed!");
  EXPECT_EQ(captions(), (std::vector<std::string>{"Error!", "Error!"}));
  EXPECT_TRUE(gui->failed());
}

TEST_F(DeviceInfo, ProgrammingAReadLockedDeviceAsksNothing) {
  open();
  program(0x0000, {0x02}, KESTO_LOCK_READ);
  restart(interactive(hexFile("code.hex", 0x0000, {0x75, 0x81})));
  ASSERT_TRUE(view->press(IDC_PROGRAM));
  ASSERT_TRUE(view->press(IDOK));
  EXPECT_TRUE(presenter.boxes.empty());
  EXPECT_EQ(view->text(IDC_STATUS), "Operation completed successfully!");
  EXPECT_EQ(flash(0x0000, 2), (std::vector<uint8_t>{0x75, 0x81}));
  EXPECT_EQ(view->text(IDC_LOCK_STATUS),
            "No Read Lock, No boot write lock,\r\nUpper 0 bytes write locked.");
}

}  // namespace
}  // namespace kesto::test
