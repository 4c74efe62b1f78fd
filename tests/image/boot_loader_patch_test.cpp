// The boot-loader clock patch: the rate search for every clock the dialog offers, the
// bytes it writes, and the images it must leave alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "kesto/image/boot_loader_patch.h"
#include "kesto/kesto.h"
#include "tests/image/image_testing.h"

namespace kesto::test {
namespace {

using image::bootLoaderTiming;
using image::PatchBootLoaderClock;

constexpr uint16_t kIdAddress = 107;

// An image as a HEX file carrying the loader would give: some code, then the id text
// and the bytes after it.
Image loaderImage(const std::string& idText, uint8_t after = 0x00) {
  Image image = newImage();
  std::vector<uint8_t> text(idText.begin(), idText.end());
  text.push_back(after);
  text.push_back(0x12);
  kestoWriteTo8051Mem(image.get(), text.data(), kIdAddress, static_cast<int32_t>(text.size()));
  return image;
}

struct ClockCase {
  float clockMHz;
  int32_t rate;
  uint8_t reload;
  uint8_t clockByte;
};

class DialogClocks : public ::testing::TestWithParam<ClockCase> {};

TEST_P(DialogClocks, GiveTheLoaderItsRateReloadAndClockByte) {
  const ClockCase& c = GetParam();
  const std::optional<image::BootLoaderTiming> timing = bootLoaderTiming(c.clockMHz);
  ASSERT_TRUE(timing.has_value());
  EXPECT_EQ(timing->baudRate, c.rate);
  EXPECT_EQ(timing->reloadByte, c.reload);
  EXPECT_EQ(timing->clockByte, c.clockByte);

  const Image image = loaderImage("QM4870_BOOT 1.0");
  ASSERT_TRUE(PatchBootLoaderClock(image.get(), c.clockMHz));
  EXPECT_EQ(image->data[57], c.reload);
  EXPECT_EQ(image->data[58], c.clockByte);
  const uint8_t overwritten[] = {0x00, 0x78, 0x46, 0x46, '7', '0'};
  EXPECT_EQ(std::memcmp(image->data + kIdAddress, overwritten, sizeof overwritten), 0);
  EXPECT_EQ(spansOf(*image), (Spans{{57, 58}, {107, 123}}));
  EXPECT_EQ(image->usedPages, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DialogClocks,
    ::testing::Values(ClockCase{3.0f, 9600, 0xFB, 4}, ClockCase{3.6864f, 19200, 0xFD, 5},
                      ClockCase{4.0f, 4800, 0xF3, 6}, ClockCase{7.3728f, 38400, 0xFD, 10},
                      ClockCase{8.0f, 9600, 0xF3, 11}, ClockCase{11.0592f, 57600, 0xFD, 14},
                      ClockCase{12.0f, 38400, 0xFB, 16}, ClockCase{13.0f, 19200, 0xF5, 17},
                      ClockCase{14.7456f, 57600, 0xFC, 19}, ClockCase{16.0f, 19200, 0xF3, 21},
                      ClockCase{18.432f, 57600, 0xFB, 24}, ClockCase{20.0f, 38400, 0xF8, 26},
                      ClockCase{22.1184f, 57600, 0xFA, 28}, ClockCase{24.0f, 38400, 0xF6, 31}),
    [](const ::testing::TestParamInfo<ClockCase>& info) {
      // 3.6864 MHz is named "At3_6864MHz"
      char digits[16];
      std::snprintf(digits, sizeof digits, "%g", info.param.clockMHz);
      std::string name = std::string("At") + digits;
      std::replace(name.begin(), name.end(), '.', '_');
      return name + "MHz";
    });

TEST(BootLoaderTiming, EveryClockOfTheRangeEndsWithinBounds) {
  for (int kHz = 3000; kHz <= 24000; ++kHz) {
    const float clockMHz = static_cast<float>(kHz) / 1000.0f;
    const std::optional<image::BootLoaderTiming> timing = bootLoaderTiming(clockMHz);
    ASSERT_TRUE(timing.has_value()) << clockMHz;
    ASSERT_GE(timing->baudRate, 2400) << clockMHz;
    ASSERT_LE(timing->baudRate, 57600) << clockMHz;
    ASSERT_GE(timing->reloadByte, 231) << clockMHz;
    ASSERT_LE(timing->reloadByte, 253) << clockMHz;
  }
}

struct UntouchedCase {
  const char* name;
  std::string idText;
  uint8_t after;
  float clockMHz;
};

class LeftAlone : public ::testing::TestWithParam<UntouchedCase> {};

TEST_P(LeftAlone, BytesSpansAndFlagsStayAsLoaded) {
  const Image image = loaderImage(GetParam().idText, GetParam().after);
  const Snapshot before = snapshotOf(*image);
  EXPECT_TRUE(PatchBootLoaderClock(image.get(), GetParam().clockMHz));
  EXPECT_EQ(snapshotOf(*image), before);
}

INSTANTIATE_TEST_SUITE_P(
    Images, LeftAlone,
    ::testing::Values(UntouchedCase{"OtherVersion", "QM4870_BOOT 1.1", 0x00, 11.0592f},
                      UntouchedCase{"OtherSeparator", "QM4870-BOOT 1.0", 0x00, 11.0592f},
                      UntouchedCase{"NonZeroAfterId", "QM4870_BOOT 1.0", 0x20, 11.0592f},
                      UntouchedCase{"ErasedAfterId", "QM4870_BOOT 1.0", 0xFF, 11.0592f},
                      UntouchedCase{"IdShorter", "QM4870_BOOT 1.", 0x00, 11.0592f},
                      UntouchedCase{"IdOneLater", " QM4870_BOOT 1.0", 0x00, 11.0592f},
                      UntouchedCase{"NoId", "", 0xFF, 11.0592f},
                      UntouchedCase{"ClockBelowRange", "QM4870_BOOT 1.0", 0x00, 2.999f},
                      UntouchedCase{"ClockAboveRange", "QM4870_BOOT 1.0", 0x00, 24.001f},
                      UntouchedCase{"ClockZero", "QM4870_BOOT 1.0", 0x00, 0.0f},
                      UntouchedCase{"ClockNegative", "QM4870_BOOT 1.0", 0x00, -12.0f},
                      UntouchedCase{"ClockNotANumber", "QM4870_BOOT 1.0", 0x00,
                                    std::numeric_limits<float>::quiet_NaN()},
                      UntouchedCase{"ClockInfinite", "QM4870_BOOT 1.0", 0x00,
                                    std::numeric_limits<float>::infinity()}),
    [](const ::testing::TestParamInfo<UntouchedCase>& info) { return info.param.name; });

TEST(BootLoaderPatch, RecognisesTheIdInEitherCase) {
  const Image image = loaderImage("qm4870_Boot 1.0");
  ASSERT_TRUE(PatchBootLoaderClock(image.get(), 14.7456f));
  EXPECT_EQ(image->data[57], 0xFC);
  EXPECT_EQ(image->data[kIdAddress], 0x00);
}

TEST(BootLoaderPatch, ASecondPatchChangesNothing) {
  const Image image = loaderImage("QM4870_BOOT 1.0");
  ASSERT_TRUE(PatchBootLoaderClock(image.get(), 11.0592f));
  const Snapshot once = snapshotOf(*image);
  ASSERT_TRUE(PatchBootLoaderClock(image.get(), 24.0f));
  EXPECT_EQ(snapshotOf(*image), once);
}

TEST(BootLoaderPatch, NewBytesJoinTouchingSpansWithoutNewPages) {
  const Image image = loaderImage("QM4870_BOOT 1.0");
  const uint8_t code[41] = {};
  kestoWriteTo8051Mem(image.get(), code, 59, sizeof code);  // 59 ... 99
  ASSERT_EQ(spansOf(*image), (Spans{{59, 99}, {107, 123}}));
  ASSERT_TRUE(PatchBootLoaderClock(image.get(), 12.0f));
  EXPECT_EQ(spansOf(*image), (Spans{{57, 99}, {107, 123}}));
  EXPECT_EQ(flaggedPages(*image), std::vector<int32_t>{0});
  EXPECT_EQ(image->usedPages, 1);
}

TEST(BootLoaderPatch, NullImageStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(static_cast<void>(PatchBootLoaderClock(nullptr, 12.0f)),
               "Assertion failed: mem, file kesto_dll, line [0-9]+");
}

}  // namespace
}  // namespace kesto::test
