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
  image::ReadResult result;
  Image image;
};

Read readSrec(const std::string& text) {
  Read r{image::ReadResult::kNotProper, newImage()};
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
  ASSERT_EQ(r.result, image::ReadResult::kLoaded);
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
    EXPECT_NE(readSrec(c.text).result, image::ReadResult::kLoaded);
  }
}

// The text with the file's name for its %s.
std::string named(std::string text, const std::string& name) {
  if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, name);
  return text;
}

class ImageFiles : public ::testing::Test {
 protected:
  TempRoot root;
  ScriptedPresenter boxes;
};

TEST_F(ImageFiles, BinaryBytesGoFromTheOffsetAndMustFitBelow64KiB) {
  const std::string bin = root.file("code.bin");
  writeFile(bin, std::string("\x02\x00\x80", 3));
  image::LoadReport report;
  const Image mem(image::loadImageFile(bin.c_str(), KESTO_FORMAT_AUTO, 0x100, 7, report));
  ASSERT_NE(mem, nullptr);
  EXPECT_EQ(spansOf(*mem), (Spans{{0x100, 0x102}}));
  EXPECT_EQ(mem->data[0x102], 0x80);
  image::LoadReport refused;
  EXPECT_EQ(image::loadImageFile(bin.c_str(), KESTO_FORMAT_BIN, 0xFFFE, 7, refused), nullptr);
}

// The name tells the format, else the first bytes do (a byte-order mark passed over);
// raw binary only by name, an ELF object or text of no format refused, and a .bin that
// reads as text warned about.
TEST_F(ImageFiles, FormatComesFromTheNameElseTheFirstBytes) {
  using image::LoadFailure;
  const std::string kBinaryAsHex =
      "The binary file \"%s\" reads as Intel HEX text: its characters are programmed as bytes.";
  const struct {
    const char* name;
    std::string content;
    int format;
    LoadFailure failure;
    std::string warning;
  } cases[] = {
      {"a.hex", "S0", KESTO_FORMAT_HEX, LoadFailure::kNotProper, ""},
      {"a.IHX", ":00000001FF", KESTO_FORMAT_HEX, LoadFailure::kNone, ""},
      {"a.bin", ":00", KESTO_FORMAT_BIN, LoadFailure::kNone, kBinaryAsHex},
      {"b.bin", "\x02\x00", KESTO_FORMAT_BIN, LoadFailure::kNone, ""},
      {"a.s19", "S9030000FC", KESTO_FORMAT_SREC, LoadFailure::kNone, ""},
      {"a.S28", "", KESTO_FORMAT_SREC, LoadFailure::kNotProper, ""},
      {"a.mot", "", KESTO_FORMAT_SREC, LoadFailure::kNotProper, ""},
      {"image", "\n :00000001FF", KESTO_FORMAT_HEX, LoadFailure::kNone, ""},
      {"image2", "S9030000FC", KESTO_FORMAT_SREC, LoadFailure::kNone, ""},
      {"s.txt", "\xEF\xBB\xBFS9030000FC\n", KESTO_FORMAT_SREC, LoadFailure::kNone, ""},
      {"image3", "\x02\x00", KESTO_FORMAT_AUTO, LoadFailure::kUnknownFormat, ""},
      {"image4", "Sx", KESTO_FORMAT_AUTO, LoadFailure::kUnknownFormat, ""},
      {"notes.txt", "Notes on the board\n", KESTO_FORMAT_AUTO, LoadFailure::kUnknownFormat, ""},
      {"tiny.o", std::string("\x7F" "ELF\x01\x01\x01\0", 8), KESTO_FORMAT_AUTO,
       LoadFailure::kNotImage, ""},
      {"tiny.hex", std::string("\x7F" "ELF\x01\x01\x01\0", 8), KESTO_FORMAT_AUTO,
       LoadFailure::kNotImage, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = root.file(c.name);
    writeFile(path, c.content);
    image::LoadReport report;
    const Image mem(image::loadImageFile(path.c_str(), KESTO_FORMAT_AUTO, 0, 7, report));
    EXPECT_EQ(mem != nullptr, c.failure == LoadFailure::kNone);
    EXPECT_EQ(report.failure, c.failure);
    EXPECT_EQ(report.format, c.format);
    EXPECT_EQ(report.warning, named(c.warning, path));
    EXPECT_TRUE(boxes.boxes.empty());
  }
}

// The reader's message names the file and its format; where and why come after it.
TEST_F(ImageFiles, RefusalsNameTheLineAndTheReason) {
  const struct {
    const char* name;
    std::string content;
    std::string problem;
    std::string reason;
  } cases[] = {
      {"badsum.hex", ":0300000002010000\n:00000001FF\n",
       "Error parsing hexfile \"%s\"!\nIt is not a proper HEX-file.",
       "line 1: checksum mismatch (FA != 00)"},
      {"third.hex", "; blink\n:03000000020100FA\n:0300030002010000\n:00000001FF\n",
       "Error parsing hexfile \"%s\"!\nIt is not a proper HEX-file.",
       "line 3: checksum mismatch (F7 != 00)"},
      {"short.hex", ":0300000002\n", "Error parsing hexfile \"%s\"!\nIt is not a proper HEX-file.",
       "line 2: data byte 2 of 3 missing"},
      {"open.hex", ":03000000020100FA\n", "Error parsing hexfile \"%s\"!\nIt is not a proper HEX-file.",
       "line 2: no end record (:00000001FF) before the file ends"},
      {"high.hex", ":020000040001F9\n:0100000055AA\n:00000001FF\n",
       "The hexfile \"%s\" cannot be loaded!\nIts extended address records (02, 04) put data "
       "past 0xFFFF, where no 16-bit address reaches.",
       "line 2: an extended address record puts data at 0x10000, past 0xFFFF"},
      {"segment.hex", ":020000021000EC\n:0100000055AA\n:00000001FF\n",
       "The hexfile \"%s\" cannot be loaded!\nIts extended address records (02, 04) put data "
       "past 0xFFFF, where no 16-bit address reaches.",
       "line 2: an extended address record puts data at 0x10000, past 0xFFFF"},
      {"bad.srec", "S1060080020080F7\nS1060080020080F8\n",
       "Error parsing S-record file \"%s\"!\nIt is not a proper S-record file.",
       "line 2: checksum mismatch (F7 != F8)"},
      {"s4.srec", "\nS4030000FC\n",
       "Error parsing S-record file \"%s\"!\nIt is not a proper S-record file.",
       "line 2: S4 is no record type"},
      {"high.srec", "S2080100000102030AE6\n",
       "The S-record file \"%s\" cannot be loaded!\nIt puts data past 0xFFFF, where no 16-bit "
       "address reaches.",
       "line 1: data runs past 0xFFFF (from 0x10000)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = root.file(c.name);
    writeFile(path, c.content);
    image::LoadReport report;
    EXPECT_EQ(image::loadImageFile(path.c_str(), KESTO_FORMAT_AUTO, 0, 7, report), nullptr);
    EXPECT_EQ(report.failure, image::LoadFailure::kNotProper);
    EXPECT_EQ(report.problem, named(c.problem, path));
    EXPECT_EQ(report.detail, path + ": " + c.reason);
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
    image::LoadReport report;
    const Image mem(image::loadImageFile(srec.c_str(), KESTO_FORMAT_AUTO, 0, 7, report));
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(spansOf(*mem), (Spans{{0x1234, 0x1234 + 3000 - 1}}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mem->data) + 0x1234, 3000), bytes);
  }
}

}  // namespace
}  // namespace kesto::test
