// Writing images in each format: the S-record and binary text, files that read back as
// the image they came from, standard output written whole, and what a read's file keeps
// of the image (a binary file's start, the erased tail left out).
#include "kesto/image/image_writer.h"
#include "kesto/image/binary_image.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "kesto/image/image_cut.h"
#include "kesto/image/image_file.h"
#include "kesto/image/srec_writer.h"
#include "tests/image/image_testing.h"
#include "tests/support/scripted_presenter.h"
#include "tests/support/temp_root.h"

namespace kesto::test {
namespace {

struct SrecTextCase {
  const char* name;
  std::vector<Block> blocks;
  std::string text;
};

class SrecWriterText : public ::testing::TestWithParam<SrecTextCase> {};

TEST_P(SrecWriterText, IsExact) {
  EXPECT_EQ(image::formatSrecRecords(*imageOf(GetParam().blocks)), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Images, SrecWriterText,
    ::testing::Values(SrecTextCase{"Empty", {}, "S0030000FC\nS5030000FC\nS9030000FC\n"},
                      SrecTextCase{"ThreeBytes",
                                   {{0, {0x02, 0x00, 0x80}}},
                                   "S0030000FC\nS106000002008077\nS5030001FB\nS9030000FC\n"},
                      SrecTextCase{"SixteenByteRecordsThenTheRest",
                                   {{0, counting(0, 0x25)}},
                                   "S0030000FC\n"
                                   "S1130000000102030405060708090A0B0C0D0E0F74\n"
                                   "S1130010101112131415161718191A1B1C1D1E1F64\n"
                                   "S108002020212223242D\n"
                                   "S5030003F9\nS9030000FC\n"},
                      SrecTextCase{"SpansLowestFirstEachCountedFromItsStart",
                                   {{0x40, {0xAB}}, {0x1234, counting(0xF0, 17)}},
                                   "S0030000FC\nS1040040AB10\n"
                                   "S1131234F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF2E\n"
                                   "S104124400A5\n"
                                   "S5030003F9\nS9030000FC\n"},
                      SrecTextCase{
                          "EndingAtTheLastSixteenBitAddress",
                          {{0xFFF8, counting(0, 8)}},
                          "S0030000FC\nS10BFFF80001020304050607E1\nS5030001FB\nS9030000FC\n"}),
    [](const ::testing::TestParamInfo<SrecTextCase>& info) { return info.param.name; });

TEST(BinaryWriter, RunsFromItsStartToTheLastSpanWithTheHolesErased) {
  const Image image = imageOf({{0x10, {0x01, 0x02}}, {0x14, {0x03}}});
  const struct {
    uint32_t from;
    std::string bytes;
  } cases[] = {
      {0, std::string(0x10, '\xFF') + "\x01\x02\xFF\xFF\x03"},
      {0x11, std::string("\x02\xFF\xFF\x03", 4)},
      {0x14, "\x03"},
      {0x15, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(image::formatBinary(*image, c.from), c.bytes);
  }
  EXPECT_EQ(image::formatBinary(*newImage(), 0), "");
}

// Each format's file reads back as the image it was written from; a binary file as one
// span from its start, holes erased.
struct RoundTripCase {
  const char* name;
  int format;
  std::vector<Block> blocks;
  uint32_t from;  // a binary file's start
};

class ImageFileRoundTrip : public ::testing::TestWithParam<RoundTripCase> {
 protected:
  TempRoot root;
  ScriptedPresenter boxes;
};

TEST_P(ImageFileRoundTrip, ReadsBackAsTheImage) {
  const RoundTripCase& c = GetParam();
  const Image image = imageOf(c.blocks);
  const std::string path = root.file("image");
  ASSERT_FALSE(image::writeImageFile(*image, path.c_str(), c.format, c.from));
  image::LoadReport report;
  const Image back(image::loadImageFile(path.c_str(), c.format, c.from, 7, report));
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(boxes.boxes.empty());
  Spans expected = spansOf(*image);
  if (c.format == KESTO_FORMAT_BIN) expected = {{c.from, expected.back().second}};
  EXPECT_EQ(spansOf(*back), expected);
  EXPECT_TRUE(std::equal(std::begin(back->data), std::end(back->data), std::begin(image->data)));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ImageFileRoundTrip,
    ::testing::Values(
        RoundTripCase{
            "HexSpans", KESTO_FORMAT_HEX, {{0x0003, counting(7, 0x21)}, {0x7FF0, {1}}}, 0},
        RoundTripCase{"SrecSpans",
                      KESTO_FORMAT_SREC,
                      {{0x0003, counting(7, 0x21)}, {0x0100, {0xFF}}, {0xFFF0, counting(0, 16)}},
                      0},
        RoundTripCase{"SrecWholeFlash", KESTO_FORMAT_SREC, {{0, counting(0x5A, 0x8000)}}, 0},
        RoundTripCase{"BinaryFromZero", KESTO_FORMAT_BIN, {{0, counting(1, 0x80)}}, 0},
        RoundTripCase{"BinaryWithAHoleFromItsStart",
                      KESTO_FORMAT_BIN,
                      {{0x100, counting(1, 3)}, {0x180, {0x00}}},
                      0x100}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

class ImageWriterFailures : public ::testing::Test {
 protected:
  TempRoot root;
  ScriptedPresenter boxes;
};

TEST_F(ImageWriterFailures, EachFormatSaysWhyItsFileWasNotWritten) {
  const Image image = imageOf({{0, {1}}});
  const std::string nowhere = root.file("missing folder/saved");
  const struct {
    int format;
    std::string text;
  } cases[] = {
      {KESTO_FORMAT_HEX, "The hexfile \"" + nowhere + "\" cannot be opened for writing!"},
      {KESTO_FORMAT_SREC, "The S-record file \"" + nowhere + "\" cannot be opened for writing!"},
      {KESTO_FORMAT_BIN, "The binary file \"" + nowhere + "\" cannot be opened for writing!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const auto failed = image::writeImageFile(*image, nowhere.c_str(), c.format, 0);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->text, c.text);
    EXPECT_EQ(failed->detail.rfind(nowhere + ": ", 0), 0u) << failed->detail;
    EXPECT_TRUE(boxes.boxes.empty()) << "the writer shows nothing itself";
  }
}

TEST_F(ImageWriterFailures, SRecordsRefuseDataAbove16BitsAndKeepTheOldFile) {
  const Image image = newImage();
  Mem8051AddSpan(image.get(), 0xFFFF, 2);  // 0xFFFF ... 0x10000
  const std::string path = root.file("old.srec");
  writeFile(path, "old\n");
  const auto failed = image::writeImageFile(*image, path.c_str(), KESTO_FORMAT_SREC, 0);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->text, "The S-record file \"" + path +
                              "\" cannot be written!\nThe image holds data above address "
                              "0xFFFF, which S1 records with 16-bit addresses cannot hold.");
  EXPECT_EQ(readFile(path), "old\n");
}

// Standard output as a pipe: what comes out is the file's content, whole, whatever the
// pipe takes at a time.
TEST(ImageWriterToDescriptor, WritesTheWholeFileAsItStands) {
  const Image image = imageOf({{0, counting(0, 0x8000)}});
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_GE(::fcntl(ends[1], F_SETPIPE_SZ, 4096), 0);  // many short writes
  std::string received;
  std::thread reader([&] {
    char buffer[1000];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) received.append(buffer, n);
  });
  const auto failed =
      image::writeImageTo(ends[1], image::kStandardOutputName, *image, KESTO_FORMAT_SREC, 0);
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  EXPECT_FALSE(failed);
  EXPECT_EQ(received, image::formatSrecRecords(*image));
}

TEST_F(ImageWriterFailures, AStandardOutputWithNoRoomIsToldWithItsName) {
  const Image image = imageOf({{0, {1}}});
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  const auto failed =
      image::writeImageTo(full, image::kStandardOutputName, *image, KESTO_FORMAT_BIN, 0);
  ::close(full);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->text, "The binary file \"(standard output)\" could not be written completely!");
  EXPECT_EQ(failed->detail, "(standard output): No space left on device");
}

// What --trim leaves of a read: the spans end at the last byte that is not erased.
struct TrimCase {
  const char* name;
  std::vector<Block> blocks;
  Spans spans;
};

class TrimErased : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimErased, EndsTheSpansAtTheLastByteThatIsNotErased) {
  Image image = newImage();
  Mem8051AddSpan(image.get(), 0, 0x8000);  // a whole read
  for (const Block& block : GetParam().blocks) {
    kestoWriteTo8051Mem(image.get(), block.bytes.data(), static_cast<uint16_t>(block.address),
                        static_cast<int32_t>(block.bytes.size()));
  }
  const std::vector<uint8_t> before(std::begin(image->data), std::end(image->data));
  image::trimErased(*image);
  EXPECT_EQ(spansOf(*image), GetParam().spans);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), std::begin(image->data)));
}

INSTANTIATE_TEST_SUITE_P(
    Reads, TrimErased,
    ::testing::Values(TrimCase{"AllErasedLeavesNothing", {}, {}},
                      TrimCase{"LastByteNotErasedKeepsAll", {{0x7FFF, {0x00}}}, {{0, 0x7FFF}}},
                      TrimCase{"ErasedBytesInsideTheDataStay",
                               {{0x0000, {0x02, 0xFF, 0xFF, 0x80}}, {0x0400, {0x12}}},
                               {{0, 0x0400}}},
                      TrimCase{"OnlyTheFirstByte", {{0x0000, {0x00}}}, {{0, 0}}},
                      TrimCase{"ZeroIsNotErased", {{0x0083, {0x00}}}, {{0, 0x0083}}}),
    [](const ::testing::TestParamInfo<TrimCase>& info) { return info.param.name; });

TEST(TrimErasedSpans, AnErasedLastSpanGoesAndTheOneBeforeEndsAtItsData) {
  Image image = imageOf({{0x10, {0x01, 0xFF}}, {0x20, {0xFF, 0xFF}}});
  image::trimErased(*image);
  EXPECT_EQ(spansOf(*image), (Spans{{0x10, 0x10}}));
}

TEST(DropBelow, TakesTheAddressesBelowItsStartOutOfTheSpans) {
  const struct {
    uint32_t from;
    Spans spans;
  } cases[] = {
      {0, {{0, 0x7FFF}}},
      {0x80, {{0x80, 0x7FFF}}},
      {0x7FFF, {{0x7FFF, 0x7FFF}}},
      {0x8000, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    Image image = newImage();
    Mem8051AddSpan(image.get(), 0, 0x8000);
    image::dropBelow(*image, c.from);
    EXPECT_EQ(spansOf(*image), c.spans);
  }
}

}  // namespace
}  // namespace kesto::test
