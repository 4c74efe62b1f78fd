// The S-record and binary readers: what each record puts where, what is not a proper
// file, and S-records written by Debian's srecord read as the bytes it was given.
#include "kesto/image/srec_reader.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "kesto/image/image_file.h"
#include "tests/image/image_testing.h"
#include "tests/support/scripted_presenter.h"
#include "tests/support/temp_root.h"

namespace kesto::test {
namespace {

struct Read {
  image::HexReadResult result;
  Image image;
};

Read readSrec(const std::string& text) {
  Read r{image::HexReadResult::kNotProper, newImage()};
  std::FILE* in = ::fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  EXPECT_NE(in, nullptr);
  r.result = image::readSrecRecords(in, *r.image);
  std::fclose(in);
  return r;
}

struct SrecCase {
  const char* name;
  std::string text;
  Spans spans;
  std::vector<std::pair<uint32_t, uint8_t>> bytes;
};

const SrecCase kLoaded[] = {
    {"S1WithHeaderAndS9", "S00600004844521B\nS106000002008077\nS9030000FC\n", {{0, 2}},
     {{0, 0x02}, {1, 0x00}, {2, 0x80}}},
    {"S2AndS8", "S2080001000A00000FDD\nS804000000FB\n", {{0x100, 0x103}},
     {{0x100, 0x0A}, {0x103, 0x0F}}},
    {"S3AndS7WithCrLf", "S3070000002055AAD9\r\nS70500000000FA\r\n", {{0x20, 0x21}},
     {{0x20, 0x55}, {0x21, 0xAA}}},
    {"CountRecordThatAgrees", "S1050010ABCD72\nS5030001FB\nS9030000FC\n", {{0x10, 0x11}},
     {{0x10, 0xAB}, {0x11, 0xCD}}},
    {"NoEndRecordAfterData", "S106000002008077\nS5030001FB\n", {{0, 2}}, {{2, 0x80}}},
    // An end record's start address names where to run, not data: above 64 KiB it is read.
    {"S8StartAbove64KiB", "S2080001000A00000FDD\nS8041234565F\n", {{0x100, 0x103}},
     {{0x100, 0x0A}}},
    {"S7StartAbove64KiB", "S3070000002055AAD9\nS70501000000F9\n", {{0x20, 0x21}},
     {{0x21, 0xAA}}},
    // What follows the end record is not read.
    {"RecordsAfterTheEndRecord", "S1050010ABCD72\nS9030000FC\nS1050020ABCD62\n", {{0x10, 0x11}},
     {{0x10, 0xAB}}},
    {"LowerCaseDigitsAndBlankLines", "\nS1040040ab10\n\nS9030000fc\n", {{0x40, 0x40}},
     {{0x40, 0xAB}}},
};

class SrecLoaded : public ::testing::TestWithParam<SrecCase> {};

TEST_P(SrecLoaded, PutsEachRecordsBytesAtItsAddress) {
  const SrecCase& c = GetParam();
  const Read r = readSrec(c.text);
  ASSERT_EQ(r.result, image::HexReadResult::kLoaded);
  EXPECT_EQ(spansOf(*r.image), c.spans);
  for (const auto& [address, value] : c.bytes) EXPECT_EQ(r.image->data[address], value) << address;
  EXPECT_GT(r.image->usedPages, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, SrecLoaded, ::testing::ValuesIn(kLoaded),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SrecNotProper, EachDamageIsRefused) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"no data and no end", "S00600004844521B\n"},
      {"a line too long", "S1" + std::string(700, '0') + "\nS9030000FC\n"},
      {"a wrong checksum", "S106000002008078\nS9030000FC\n"},
      {"a count that is too short", "S105000002008077\nS9030000FC\n"},
      {"an odd number of digits", "S10600000200807\nS9030000FC\n"},
      {"a digit that is none", "S10600000200G077\nS9030000FC\n"},
      {"type S4", "S4030000FC\nS9030000FC\n"},
      {"not a record", "hello\nS9030000FC\n"},
      {"data beyond 64 KiB", "S2050100000AEF\nS804000000FB\n"},
      {"a count record that disagrees", "S1050010ABCD72\nS5030002FA\nS9030000FC\n"},
      {"an empty file", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readSrec(c.text).result, image::HexReadResult::kNotProper);
  }
}

class ImageFiles : public ::testing::Test {
 protected:
  TempRoot root;
  ScriptedPresenter boxes;
};

TEST_F(ImageFiles, BinaryBytesGoFromTheOffsetAndMustFitBelow64KiB) {
  const std::string bin = root.file("code.bin");
  writeFile(bin, std::string("\x02\x00\x80", 3));
  const Image mem(image::loadImageFile(bin.c_str(), KESTO_FORMAT_AUTO, 0x100, 7, nullptr));
  ASSERT_NE(mem, nullptr);
  EXPECT_EQ(spansOf(*mem), (Spans{{0x100, 0x102}}));
  EXPECT_EQ(mem->data[0x102], 0x80);
  EXPECT_EQ(image::loadImageFile(bin.c_str(), KESTO_FORMAT_BIN, 0xFFFE, 7, nullptr), nullptr);
}

TEST_F(ImageFiles, FormatComesFromTheNameElseTheFirstBytes) {
  const struct {
    const char* name;
    const char* content;
    int format;
  } cases[] = {
      {"a.hex", "S0", KESTO_FORMAT_HEX},         {"a.IHX", "", KESTO_FORMAT_HEX},
      {"a.bin", ":00", KESTO_FORMAT_BIN},        {"a.s19", "", KESTO_FORMAT_SREC},
      {"a.S28", "", KESTO_FORMAT_SREC},          {"a.s37", "", KESTO_FORMAT_SREC},
      {"a.srec", "", KESTO_FORMAT_SREC},         {"a.mot", "", KESTO_FORMAT_SREC},
      {"image", "\n :1000", KESTO_FORMAT_HEX},   {"image2", "S1060000", KESTO_FORMAT_SREC},
      {"image3", "\x02\x00", KESTO_FORMAT_BIN},  {"image4", "Sx", KESTO_FORMAT_BIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(root.file(c.name), c.content);
    EXPECT_EQ(image::formatOf(root.file(c.name).c_str()), c.format);
  }
}

int run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// srecord writes S1, S2 and S3 files of random bytes; we read the bytes it was given.
TEST_F(ImageFiles, SrecordsFilesReadAsTheBytesItWasGiven) {
  std::mt19937 random(7);
  std::string bytes(3000, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  const std::string bin = root.file("random.bin");
  writeFile(bin, bytes);
  for (const char* width : {"2", "3", "4"}) {
    SCOPED_TRACE(width);
    const std::string srec = root.file(std::string("random") + width + ".srec");
    ASSERT_EQ(run(std::string(KESTO_SREC_CAT) + " " + bin + " -Binary -offset 0x1234 -o " + srec +
                  " -Motorola -address-length=" + width),
              0);
    const Image mem(image::loadImageFile(srec.c_str(), KESTO_FORMAT_AUTO, 0, 7, nullptr));
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(spansOf(*mem), (Spans{{0x1234, 0x1234 + 3000 - 1}}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mem->data) + 0x1234, 3000), bytes);
  }
}

}  // namespace
}  // namespace kesto::test
