// Where a board's serial number may go, the bytes each form gives, and the copy of the
// image it is written into.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "kesto/image/serial_number.h"
#include "tests/image/image_testing.h"

namespace kesto::test {
namespace {

using image::SerialPlace;

constexpr uint32_t kFlash = 0x8000;

std::vector<uint8_t> text(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(SerialBytes, EachFormGivesItsBytes) {
  const struct {
    int format;
    uint32_t length;
    uint64_t number;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {KESTO_SERIAL_LE, 4, 0x12345678, {0x78, 0x56, 0x34, 0x12}},
      {KESTO_SERIAL_BE, 4, 0x12345678, {0x12, 0x34, 0x56, 0x78}},
      {KESTO_SERIAL_LE, 3, 0x42, {0x42, 0x00, 0x00}},
      {KESTO_SERIAL_BE, 3, 0x42, {0x00, 0x00, 0x42}},
      {KESTO_SERIAL_BE, 1, 0xFF, {0xFF}},
      {KESTO_SERIAL_LE, 8, std::numeric_limits<uint64_t>::max(), std::vector<uint8_t>(8, 0xFF)},
      {KESTO_SERIAL_ASCII, 6, 1042, text("001042")},
      {KESTO_SERIAL_ASCII, 4, 9999, text("9999")},
      {KESTO_SERIAL_ASCII, 1, 0, text("0")},
      {KESTO_SERIAL_ASCII, 20, std::numeric_limits<uint64_t>::max(), text("18446744073709551615")},
      {KESTO_SERIAL_HEX, 4, 0xBEEF, text("BEEF")},
      {KESTO_SERIAL_HEX, 6, 0x1A, text("00001A")},
      {KESTO_SERIAL_HEX, 16, std::numeric_limits<uint64_t>::max(), text("FFFFFFFFFFFFFFFF")},
  };
  for (const auto& c : cases) {
    const SerialPlace place{c.format, 0x100, c.length};
    ASSERT_EQ(image::placeProblem(place, kFlash), "") << c.format << " " << c.length;
    const auto bytes = image::serialBytes(c.number, place);
    ASSERT_TRUE(bytes) << c.number;
    EXPECT_EQ(*bytes, c.bytes) << c.format << " " << c.number;
  }
}

TEST(SerialBytes, ANumberTooLongForItsBytesGivesNone) {
  const struct {
    int format;
    uint32_t length;
    uint64_t number;
  } cases[] = {
      {KESTO_SERIAL_LE, 1, 0x100}, {KESTO_SERIAL_BE, 2, 0x10000}, {KESTO_SERIAL_ASCII, 3, 1000},
      {KESTO_SERIAL_ASCII, 1, 10}, {KESTO_SERIAL_HEX, 2, 0x100},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(image::serialBytes(c.number, {c.format, 0, c.length})) << c.number;
    EXPECT_TRUE(image::serialBytes(c.number - 1, {c.format, 0, c.length})) << c.number - 1;
  }
}

TEST(SerialPlace, APlaceOutsideTheFlashOrLongerThanTheFormIsRefused) {
  const struct {
    SerialPlace place;
    const char* problem;  // empty when accepted
  } cases[] = {
      {{KESTO_SERIAL_LE, 0x7FF8, 8}, ""},
      {{KESTO_SERIAL_ASCII, 0x0000, 20}, ""},
      {{KESTO_SERIAL_LE, 0x7FF9, 8},
       "the serial number's 8 bytes at 0x7FF9 do not lie in the flash (0x0000 to 0x7FFF)"},
      {{KESTO_SERIAL_BE, 0x8000, 1},
       "the serial number's 1 bytes at 0x8000 do not lie in the flash (0x0000 to 0x7FFF)"},
      {{KESTO_SERIAL_BE, 0xFFFFFFFF, 2},
       "the serial number's 2 bytes at 0xFFFFFFFF do not lie in the flash (0x0000 to 0x7FFF)"},
      {{KESTO_SERIAL_LE, 0, 9}, "a serial number as le takes 1 to 8 bytes"},
      {{KESTO_SERIAL_BE, 0, 0}, "a serial number as be takes 1 to 8 bytes"},
      {{KESTO_SERIAL_ASCII, 0, 21}, "a serial number as ascii takes 1 to 20 bytes"},
      {{KESTO_SERIAL_HEX, 0, 17}, "a serial number as hex takes 1 to 16 bytes"},
      {{KESTO_SERIAL_NONE, 0, 4}, "the serial number's format is unknown"},
      {{9, 0, 4}, "the serial number's format is unknown"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(image::placeProblem(c.place, kFlash), c.problem) << c.place.address;
  }
}

TEST(SerialPlace, DataIsFoundInAnyByteOfThePlace) {
  Image mem = newImage();
  addSpans(*mem, {{0x100, 0x10F}, {0x200, 0x200}});
  const struct {
    uint32_t address;
    uint32_t length;
    bool holds;
  } cases[] = {
      {0x0F0, 16, false}, {0x0F1, 16, true}, {0x10F, 1, true},  {0x110, 0xF0, false},
      {0x1FF, 1, false},  {0x1FF, 2, true},  {0x201, 8, false}, {0x000, 0x8000, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(image::holdsDataAt(*mem, {KESTO_SERIAL_LE, c.address, c.length}), c.holds)
        << std::hex << c.address << " " << c.length;
  }
}

TEST(SerialImage, TheCopyHoldsTheSameSpansDataAndPages) {
  Image from = newImage();
  const uint8_t code[] = {0x02, 0x00, 0x03, 0x75};
  kestoWriteTo8051Mem(from.get(), code, 0x0000, 4);
  kestoWriteTo8051Mem(from.get(), code, 0x1234, 4);
  kestoWriteTo8051Mem(from.get(), code, 0x7FFE, 2);
  Image into = newImage();
  ASSERT_TRUE(image::copyImage(*from, *into));
  const Snapshot copied = snapshotOf(*into);
  Snapshot original = snapshotOf(*from);
  original.pageMapAddress = copied.pageMapAddress;
  EXPECT_EQ(copied, original);
}

}  // namespace
}  // namespace kesto::test
