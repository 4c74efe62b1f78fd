#include "vtarget/hex_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>

namespace kesto::vtarget {
namespace {

TEST(HexFile, DumpedFlashReadsBackWhole) {
  Flash flash;
  for (size_t i = 0; i < kFlashSize; ++i) flash[i] = static_cast<uint8_t>(i ^ (i >> 8));
  std::stringstream text;
  writeHex(text, flash);
  const std::string dumped = text.str();
  EXPECT_EQ(dumped.substr(0, 44), ":10000000000102030405060708090A0B0C0D0E0F78\n");
  EXPECT_EQ(dumped.substr(dumped.size() - 12), ":00000001FF\n");
  Flash read;
  read.fill(0xFF);
  std::string error;
  ASSERT_TRUE(readHex(text, read, error)) << error;
  EXPECT_EQ(read, flash);
}

TEST(HexFile, RecordsPutTheirBytesAndLeaveTheRest) {
  std::istringstream text(
      ":0300300002337A1E\r\n\n:02000000ABCD86\n:00000001FF\n:garbage after the end\n");
  Flash flash;
  flash.fill(0x11);
  std::string error;
  ASSERT_TRUE(readHex(text, flash, error)) << error;
  EXPECT_EQ(flash[0x30], 0x02);
  EXPECT_EQ(flash[0x31], 0x33);
  EXPECT_EQ(flash[0x32], 0x7A);
  EXPECT_EQ(flash[0x00], 0xAB);
  EXPECT_EQ(flash[0x01], 0xCD);
  EXPECT_EQ(flash[0x02], 0x11);
}

struct BadHex {
  const char* text;
  const char* error;
};

// The text is refused with the case's error, and the flash stays as it was.
void expectRefused(std::istream& text, const BadHex& c) {
  Flash flash;
  flash.fill(0x11);
  std::string error;
  EXPECT_FALSE(readHex(text, flash, error)) << c.text;
  EXPECT_EQ(error, c.error) << c.text;
  EXPECT_EQ(flash[0], 0x11) << c.text;
}

TEST(HexFile, BadRecordsAreRefusedAndChangeNothing) {
  const BadHex cases[] = {
      {":0300300002337A1F\n:00000001FF\n", "line 1: checksum mismatch"},
      {"0300300002337A1E\n", "line 1: not an Intel HEX record"},
      {":0300300002337A\n", "line 1: not an Intel HEX record"},
      {":03003000023G7A1E\n", "line 1: not an Intel HEX record"},
      {":020000040001F9\n:00000001FF\n", "line 1: record type 4 is not supported"},
      {"\n:027FFF00AABB1B\n", "line 2: data beyond the flash (0x0000-0x7FFF)"},
      {":02000000ABCD86\n", "no end-of-file record"},
  };
  for (const BadHex& c : cases) {
    std::istringstream text(c.text);
    expectRefused(text, c);
  }
}

// A stream that repeats one text for ever.
class EndlessText : public std::streambuf {
 public:
  explicit EndlessText(std::string text) : text_(std::move(text)) {}

 protected:
  int_type underflow() override {
    setg(text_.data(), text_.data(), text_.data() + text_.size());
    return traits_type::to_int_type(text_[0]);
  }

 private:
  std::string text_;
};

TEST(HexFile, EndlessInputStopsAtTheBounds) {
  const BadHex cases[] = {
      {"", "line 1: longer than 1024 characters"},  // as /dev/zero gives
      {"0123456789ABCDEF", "line 1: longer than 1024 characters"},
      {"\n", "no end-of-file record within 64 MiB"},
      {":02000000ABCD86\r\n", "no end-of-file record within 64 MiB"},
  };
  for (const BadHex& c : cases) {
    EndlessText source(c.text[0] == '\0' ? std::string(1, '\0') : std::string(c.text));
    std::istream text(&source);
    expectRefused(text, c);
  }
}

TEST(HexFile, TheLongestRecordFitsTheLineBound) {
  std::string record = ":FF000000";
  unsigned sum = 0xFF;
  for (int i = 0; i < 255; ++i) record += "01";
  sum += 255;
  char checksum[3];
  std::snprintf(checksum, sizeof checksum, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  std::istringstream text(record + checksum + "\r\n:00000001FF\n");
  Flash flash;
  flash.fill(0x11);
  std::string error;
  ASSERT_TRUE(readHex(text, flash, error)) << error;
  EXPECT_EQ(flash[254], 0x01);
  EXPECT_EQ(flash[255], 0x11);
}

}  // namespace
}  // namespace kesto::vtarget
