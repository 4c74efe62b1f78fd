// Our HEX and S-record files against another tool: Debian's srecord must find in what we
// write the bytes we wrote, and we must read what it writes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "kesto/image/image_file.h"
#include "kesto/image/image_writer.h"
#include "kesto/kesto.h"
#include "tests/image/image_testing.h"
#include "tests/support/scripted_presenter.h"
#include "tests/support/temp_root.h"

namespace kesto::test {
namespace {

// Runs one of srecord's programs (paths in our temporary folder need no quoting).
int run(const char* program, const std::string& arguments) {
  const std::string command = std::string(program) + " " + arguments;
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<uint8_t> randomBytes(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(count);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

struct Region {
  uint16_t address;
  size_t length;
};

struct RoundTripCase {
  const char* name;
  std::vector<Region> regions;
};

class SrecRoundTrip : public ::testing::TestWithParam<RoundTripCase> {
 protected:
  // The same bytes go into image and, as binary files, into srec_cat's expected.hex.
  void SetUp() override {
    std::string reference;
    unsigned seed = 1;
    for (const Region& region : GetParam().regions) {
      const std::vector<uint8_t> bytes = randomBytes(region.length, seed);
      kestoWriteTo8051Mem(image.get(), bytes.data(), region.address,
                          static_cast<int32_t>(region.length));
      const std::string bin = root.file("part" + std::to_string(seed++) + ".bin");
      writeFile(bin, std::string(bytes.begin(), bytes.end()));
      reference += bin + " -Binary -offset " + std::to_string(region.address) + " ";
    }
    ASSERT_EQ(run(KESTO_SREC_CAT, reference + "-o " + expected + " -Intel"), 0);
  }

  TempRoot root;
  ScriptedPresenter boxes;
  const Image image = newImage();
  const std::string expected = root.file("expected.hex");
};

TEST_P(SrecRoundTrip, SrecordReadsOurFileAsTheSameBytes) {
  const std::string ours = root.file("ours.hex");
  const std::string theirs = root.file("theirs.hex");
  ASSERT_EQ(kestoWriteHexFile(image.get(), ours.c_str()), 0);

  // Same bytes at the same addresses, and the same holes.
  EXPECT_EQ(run(KESTO_SREC_CMP, ours + " -Intel " + expected + " -Intel"), 0);
  // srec_cat checks every record as it reads; what it writes back loads as our image.
  ASSERT_EQ(run(KESTO_SREC_CAT, ours + " -Intel -o " + theirs + " -Intel"), 0);
  const Image back(kestoReadHexFile(theirs.c_str(), 7));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(spansOf(*back), spansOf(*image));
  EXPECT_TRUE(std::equal(std::begin(back->data), std::end(back->data), std::begin(image->data)));
  EXPECT_TRUE(boxes.boxes.empty());
}

// Our S-records as srecord reads them (it checks each checksum and the S5 count): the
// same bytes at the same addresses, and the same holes.
TEST_P(SrecRoundTrip, SrecordReadsOurSRecordsAsTheSameBytes) {
  const std::string ours = root.file("ours.srec");
  ASSERT_FALSE(image::writeImageFile(*image, ours.c_str(), KESTO_FORMAT_SREC, 0));
  EXPECT_EQ(run(KESTO_SREC_CMP, ours + " -Motorola " + expected + " -Intel"), 0);
  const std::string theirs = root.file("theirs.srec");
  ASSERT_EQ(run(KESTO_SREC_CAT, ours + " -Motorola -o " + theirs + " -Motorola"), 0);
  image::LoadReport report;
  const Image back(image::loadImageFile(theirs.c_str(), KESTO_FORMAT_SREC, 0, 7, report));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(spansOf(*back), spansOf(*image));
  EXPECT_TRUE(std::equal(std::begin(back->data), std::end(back->data), std::begin(image->data)));
  EXPECT_TRUE(boxes.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Images, SrecRoundTrip,
    ::testing::Values(RoundTripCase{"WholeFlash", {{0, 0x8000}}},
                      RoundTripCase{"ShortSpans", {{0x0003, 0x21}, {0x0100, 1}, {0x7FF0, 0x10}}},
                      RoundTripCase{"UnalignedAndTopOfSixteenBits",
                                    {{0x1234, 0x555}, {0xFF00, 0x100}}}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

struct SrecOutput {
  const char* name;
  std::string options;  // srec_cat's output options after -Intel
};

class ReadsSrecCatOutput : public ::testing::TestWithParam<SrecOutput> {
 protected:
  TempRoot root;
  ScriptedPresenter boxes;
};

TEST_P(ReadsSrecCatOutput, LoadsTheSameBytesAndSpans) {
  const std::vector<uint8_t> low = randomBytes(0x345, 7);
  const std::vector<uint8_t> high = randomBytes(0x180, 8);
  const std::string lowFile = root.file("low.bin");
  const std::string highFile = root.file("high.bin");
  writeFile(lowFile, std::string(low.begin(), low.end()));
  writeFile(highFile, std::string(high.begin(), high.end()));
  const std::string hex = root.file("made.hex");
  ASSERT_EQ(run(KESTO_SREC_CAT, lowFile + " -Binary -offset 0x0021 " + highFile +
                                    " -Binary -offset 0x7E80 -o " + hex + " -Intel " +
                                    GetParam().options),
            0);

  const Image image(kestoReadHexFile(hex.c_str(), 7));
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(spansOf(*image), (Spans{{0x21, 0x21 + 0x345 - 1}, {0x7E80, 0x7FFF}}));
  EXPECT_TRUE(std::equal(low.begin(), low.end(), image->data + 0x21));
  EXPECT_TRUE(std::equal(high.begin(), high.end(), image->data + 0x7E80));
  EXPECT_EQ(image->usedPages, 7 + 3);  // pages 0 ... 6 and 253 ... 255
}

INSTANTIATE_TEST_SUITE_P(
    Options, ReadsSrecCatOutput,
    ::testing::Values(SrecOutput{"Default", ""},
                      SrecOutput{"LongestRecords", "-Output_Block_Size=255"},
                      SrecOutput{"OneByteRecords", "-Output_Block_Size=1"},
                      SrecOutput{"SixteenBitAddresses", "-address-length=2"},
                      SrecOutput{"CrLfLineEnds", "-line-termination=crlf"},
                      SrecOutput{"WithStartAddress", "-execution-start-address=0x0021"}),
    [](const ::testing::TestParamInfo<SrecOutput>& info) { return info.param.name; });

}  // namespace
}  // namespace kesto::test
