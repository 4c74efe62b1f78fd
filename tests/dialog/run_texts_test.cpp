// The texts a run and a device query end with, and the query on the virtual target.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "kesto/kesto.h"
#include "tests/engine/device_fixture.h"

namespace kesto::test {
namespace {

// The second argument of kestoResultMessage picks the column: 0 for a transaction, 1 for a flash
// test. Only 0x80000004 reads differently in the two; codes without a text of their own give
// "Unknown error!", whether or not the high bit is set.
TEST(ResultMessage, EachCodeInBothColumns) {
  const struct {
    uint32_t result;
    const char* transaction;
    const char* flashTest;
  } cases[] = {
      {0x80000000u, "Operation completed successfully!", "Operation completed successfully!"},
      {0x80000001u, "User aborted action!\nDevice in unknown state.",
       "User aborted action!\nDevice in unknown state."},
      {0x80000004u, "Verify failed!", "Flash test failed due to verification failure!"},
      {0x80000005u, "Unable to contact a device on parallel port!",
       "Unable to contact a device on parallel port!"},
      {0x80000002u, "Unknown error!", "Unknown error!"},
      {0x80000003u, "Unknown error!", "Unknown error!"},
      {0x00000012u, "Unknown error!", "Unknown error!"},
  };
  for (const auto& c : cases) {
    // The trace prints the code in decimal: 0x80000004 appears as 2147483652.
    SCOPED_TRACE(c.result);
    EXPECT_STREQ(kestoResultMessage(c.result, 0), c.transaction);
    EXPECT_STREQ(kestoResultMessage(c.result, 1), c.flashTest);
  }
}

TEST(RunText, EveryIdNamesItsOwnTextAndOthersNone) {
  const int ids[] = {KESTO_TEXT_INPUT_ERROR_CAPTION,
                     KESTO_TEXT_DEVICE_ERROR_CAPTION,
                     KESTO_TEXT_ERROR_CAPTION,
                     KESTO_TEXT_CLOCK_INCORRECT,
                     KESTO_TEXT_HEX_FILE_NOT_FOUND,
                     KESTO_TEXT_OVERWRITE_QUESTION,
                     KESTO_TEXT_READ_LOCK_QUESTION,
                     KESTO_TEXT_ABORTED_READ_LOCKED,
                     KESTO_TEXT_DEVICE_INFO_OBTAINED,
                     KESTO_TEXT_DEVICE_INFO_FAILED,
                     KESTO_TEXT_DEVICE_ID_LABEL,
                     KESTO_TEXT_LOCK_STATUS_LABEL,
                     KESTO_TEXT_EMPTY_HEX_QUESTION,
                     KESTO_TEXT_HEX_NOT_WRITTEN,
                     KESTO_TEXT_NO_MEMORY};
  std::set<std::string> texts;
  for (int id : ids) {
    SCOPED_TRACE(id);
    // Must stop the test on null, since the next line builds a string from the pointer.
    ASSERT_NE(kestoRunText(id), nullptr);
    // The insertion reports false when the text is already in the set, which exposes two ids
    // sharing one text.
    EXPECT_TRUE(texts.insert(kestoRunText(id)).second) << kestoRunText(id);
  }
  EXPECT_STREQ(kestoRunText(KESTO_TEXT_READ_LOCK_QUESTION),
               "The device has read lock enabled.\nAttempt to perform action anyway?");
  EXPECT_EQ(kestoRunText(0), nullptr);
  // Relies on KESTO_TEXT_NO_MEMORY being the highest id. An id added after it belongs in the list
  // above, and this bound has to move with it.
  EXPECT_EQ(kestoRunText(KESTO_TEXT_NO_MEMORY + 1), nullptr);
}

// Adds nothing to DeviceTest; it gives these tests a suite name of their own.
class DeviceQuery : public DeviceTest {};

// As the table shows, bit 0 is the read lock, bits 1 to 3 select the size and bit 4 is the boot
// lock. A size field n above 0 locks 256 << n bytes: 0x0C holds 6, giving 16384, and 0x1F holds 7,
// giving 32768, with both locks set.
TEST_F(DeviceQuery, LockStatusLinesFollowTheLockBitsProgrammed) {
  const struct {
    int lockFlags;
    const char* text;
  } cases[] = {
      {0x00, "No Read Lock, No boot write lock,\r\nUpper 0 bytes write locked."},
      {0x01, " Read Lock, No boot write lock,\r\nUpper 0 bytes write locked."},
      {0x02, "No Read Lock, No boot write lock,\r\nUpper 512 bytes write locked."},
      {0x0C, "No Read Lock, No boot write lock,\r\nUpper 16384 bytes write locked."},
      {0x1F, " Read Lock,  boot write lock,\r\nUpper 32768 bytes write locked."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lockFlags);
    open(std::string(kFastClockOption) + ",signature=0x01");
    Image image;
    image.write(0x0000, {0x02});
    // The locks are set by a real programming run, so the query is tested against what the device
    // reports and not against a prepared structure.
    ASSERT_EQ(run(image.get(), KESTO_ACTION_PROGRAM, c.lockFlags), KESTO_RESULT_SUCCESS);
    KestoDeviceInfo info{};
    // Null means success; on failure the returned pointer is the error text, as in the next test.
    EXPECT_EQ(kestoQueryDeviceInfo(base, kFastClockHz, &info), nullptr);
    EXPECT_EQ(info.lockBits, static_cast<uint32_t>(c.lockFlags));
    EXPECT_EQ(info.signature, 0x01u);
    EXPECT_STREQ(info.lockStatus, c.text);
    EXPECT_STREQ(info.deviceId, "01: Vantrel QM4870 (Rev 1)");
    // Closed here so that the next case can open a target of its own.
    close();
  }
}

// The failure is reported through the returned text alone, so nothing is expected of info.
TEST_F(DeviceQuery, AbsentDeviceGivesTheContactText) {
  open(std::string(kFastClockOption) + ",absent");
  KestoDeviceInfo info{};
  EXPECT_STREQ(kestoQueryDeviceInfo(base, kFastClockHz, &info),
               "Unable to contact a device on parallel port!");
}

}  // namespace
}  // namespace kesto::test
