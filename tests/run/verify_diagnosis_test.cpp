// The words of a verify failure: the count, the first differences, a bit that differs
// the same way at each of them.
#include "kesto/run/verify_diagnosis.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/device_fixture.h"

namespace kesto::test {
namespace {

struct DiagnosisCase {
  const char* name;
  std::vector<std::pair<uint16_t, uint8_t>> expected;  // the image's bytes
  std::vector<std::pair<uint16_t, uint8_t>> read;      // where the device differs
  const char* text;
};

const DiagnosisCase kCases[] = {
    {"OneByteOneBitStuckHigh",
     {{0x0081, 0x12}},
     {{0x0081, 0x13}},
     "1 byte differs\n0x0081: expected 0x12, read 0x13\nbit 0 reads 1 at every difference"},
    {"OneByteManyBitsNamesNone",
     {{0x0081, 0xFE}},
     {{0x0081, 0x00}},
     "1 byte differs\n0x0081: expected 0xFE, read 0x00"},
    {"TheSameBitLowAtTwo",
     {{0x0010, 0xFF}, {0x0200, 0x80}},
     {{0x0010, 0x7F}, {0x0200, 0x00}},
     "2 bytes differ\n0x0010: expected 0xFF, read 0x7F\n0x0200: expected 0x80, read 0x00\n"
     "bit 7 reads 0 at every difference"},
    {"NoCommonBit",
     {{0x0000, 0x01}, {0x0001, 0x02}},
     {{0x0000, 0x00}, {0x0001, 0x00}},
     "2 bytes differ\n0x0000: expected 0x01, read 0x00\n0x0001: expected 0x02, read 0x00"},
    {"TheSameBitButReadBothWays",
     {{0x0000, 0x01}, {0x0001, 0x00}},
     {{0x0000, 0x00}, {0x0001, 0x01}},
     "2 bytes differ\n0x0000: expected 0x01, read 0x00\n0x0001: expected 0x00, read 0x01"},
    // Bytes that all read 0xFF are an erased device, not a stuck bit.
    {"AllReadErased",
     {{0x0000, 0x02}, {0x0001, 0x75}},
     {{0x0000, 0xFF}, {0x0001, 0xFF}},
     "2 bytes differ\n0x0000: expected 0x02, read 0xFF\n0x0001: expected 0x75, read 0xFF\n"
     "all 2 read 0xFF: the device is erased or was not programmed"},
    {"NothingDiffersNow",
     {{0x0000, 0x01}},
     {},
     "The bytes read back agree with the image file: the difference came and went (a noisy or "
     "loose connection?)"},
};

class Diagnosis : public ::testing::TestWithParam<DiagnosisCase> {};

TEST_P(Diagnosis, TellsCountDifferencesAndTheCommonBit) {
  const DiagnosisCase& c = GetParam();
  Image image, readBack;
  for (const auto& [address, value] : c.expected) {
    image.write(address, {value});
    readBack.write(address, {value});
  }
  for (const auto& [address, value] : c.read) readBack.write(address, {value});
  EXPECT_EQ(run::diagnosisText(run::diagnoseVerify(*image.get(), *readBack.get())), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, Diagnosis, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Of many differences, eight are listed, the lowest; all are counted; a stuck bit
// named from them.
TEST(DiagnosisList, ListsTheFirstEightAndCountsAll) {
  Image image, readBack;
  for (uint16_t address = 0x0100; address < 0x0114; ++address) {
    image.write(address, {0x00});
    readBack.write(address, {0x04});
  }
  const run::VerifyDiagnosis d = run::diagnoseVerify(*image.get(), *readBack.get());
  EXPECT_EQ(d.count, 20u);
  ASSERT_EQ(d.first.size(), 8u);
  EXPECT_EQ(d.first.front().address, 0x0100u);
  EXPECT_EQ(d.first.back().address, 0x0107u);
  const std::string text = run::diagnosisText(d);
  EXPECT_EQ(text.substr(0, text.find('\n')), "20 bytes differ, the first 8:");
  EXPECT_NE(text.find("\nbit 2 reads 1 at every difference"), std::string::npos) << text;
}

// A bit is named from every difference, not from the ones listed: here the ninth
// difference reads bit 3 as it should.
TEST(DiagnosisList, NamesABitOnlyWhenEveryDifferenceShowsIt) {
  const struct {
    const char* name;
    uint8_t ninthRead;
    bool named;
  } cases[] = {{"NinthAgrees", 0x01, false}, {"NinthToo", 0x08, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Image image, readBack;
    for (uint16_t address = 0x0100; address < 0x0109; ++address) {
      image.write(address, {0x00});
      readBack.write(address, {address < 0x0108 ? uint8_t{0x08} : c.ninthRead});
    }
    const std::string text = run::diagnosisText(run::diagnoseVerify(*image.get(), *readBack.get()));
    EXPECT_EQ(text.find("\nbit 3 reads 1 at every difference") != std::string::npos, c.named)
        << text;
    EXPECT_EQ(text.find("bit 0"), std::string::npos) << text;
  }
}

// An erased device against a file: every difference counted reads 0xFF.
TEST(DiagnosisList, AnErasedDeviceIsToldAsOne) {
  Image image, readBack;
  for (uint16_t address = 0; address < 139; ++address) {
    image.write(address, {static_cast<uint8_t>(address & 0x7F)});
    readBack.write(address, {0xFF});
  }
  const std::string text = run::diagnosisText(run::diagnoseVerify(*image.get(), *readBack.get()));
  EXPECT_EQ(text.substr(text.rfind('\n') + 1),
            "all 139 read 0xFF: the device is erased or was not programmed");
  EXPECT_EQ(text.find("\nbit "), std::string::npos) << text;
}

}  // namespace
}  // namespace kesto::test
