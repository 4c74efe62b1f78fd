// The registration against a second user, and the Loaded and Ready states that
// kestoInit and kestoRelease move between.
#include <gtest/gtest.h>

#include "kesto/kesto.h"
#include "tests/library/expected_texts.h"
#include "tests/library/library_fixture.h"

namespace kesto::test {
namespace {

class RegistrationTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    useVirtualPort();
  }
};

// References of the registration left in the table by another process, which may
// still run or have ended without kestoRelease.
constexpr int kLeftOver[] = {0, 1, 3};

TEST_F(RegistrationTest, InitReplacesEveryOtherRegistrationWithItsOwn) {
  for (const int leftOver : kLeftOver) {
    SCOPED_TRACE(leftOver);
    registerInOtherProcess(leftOver);
    ASSERT_EQ(kestoInit(), 1);
    EXPECT_EQ(registrations(), 1);
    EXPECT_EQ(kestoRelease(), 1);
  }
  EXPECT_TRUE(presenter.boxes.empty());
}

TEST_F(RegistrationTest, ReleaseWithoutInitRemovesEveryRegistrationAndSucceeds) {
  for (const int leftOver : kLeftOver) {
    SCOPED_TRACE(leftOver);
    registerInOtherProcess(leftOver);
    EXPECT_EQ(kestoRelease(), 1);
    EXPECT_EQ(registrations(), 0);
  }
  EXPECT_EQ(deviceOpens, 0);
  EXPECT_EQ(device->closes, 0);
  EXPECT_TRUE(presenter.boxes.empty());
}

TEST_F(RegistrationTest, ReleaseClosesTheDriverAndInitOpensItAgain) {
  ASSERT_EQ(kestoInit(), 1);
  EXPECT_EQ(kestoRelease(), 1);
  EXPECT_EQ(registrations(), 0);
  EXPECT_EQ(device->closes, 1);
  EXPECT_EQ(kestoRead(0x379), 0);  // back to Loaded: no port is reached

  ASSERT_EQ(kestoInit(), 1);
  EXPECT_EQ(deviceOpens, 2);
  EXPECT_EQ(registrations(), 1);
  device->status = 0x5A;
  EXPECT_EQ(kestoRead(0x379), 0x5A);
  EXPECT_TRUE(presenter.boxes.empty());
}

TEST_F(RegistrationTest, ASecondInitWhileReadyRegistersAgainWithoutReopening) {
  ASSERT_EQ(kestoInit(), 1);
  registerInOtherProcess(2);
  EXPECT_EQ(kestoInit(), 1);
  EXPECT_EQ(deviceOpens, 1);
  EXPECT_EQ(device->closes, 0);
  EXPECT_EQ(registrations(), 1);
  kestoWrite(0x378, 0xC8);
  ASSERT_EQ(device->writes.size(), 1u);
  EXPECT_EQ(device->writes[0].value, 0xC8);
  EXPECT_TRUE(presenter.boxes.empty());
}

}  // namespace
}  // namespace kesto::test
