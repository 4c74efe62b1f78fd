// Reading Intel HEX files: what is accepted, skipped and ignored, and that a rejected
// file gives nothing but a message.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kesto/image/hex_reader.h"
#include "kesto/kesto.h"
#include "standins/message_box.h"
#include "tests/image/image_testing.h"
#include "tests/support/scripted_presenter.h"
#include "tests/support/temp_root.h"

namespace kesto::test {
namespace {

constexpr unsigned kHexBoxStyle = standins::kMbOk | standins::kMbTaskModal;

class HexReader : public ::testing::Test {
 protected:
  Image load(const std::string& content, int32_t pageShift = 7) {
    writeFile(path, content);
    return Image(kestoReadHexFile(path.c_str(), pageShift));
  }

  void expectOneBox(const std::string& text) {
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, text);
    EXPECT_EQ(boxes.boxes[0].caption, "Vantrel SPI Programmer Error");
    EXPECT_EQ(boxes.boxes[0].style, kHexBoxStyle);
  }

  TempRoot root;
  ScriptedPresenter boxes;
  const std::string path = root.file("program.hex");
};

struct AcceptedCase {
  const char* name;
  std::string content;
  Spans spans;
  int32_t usedPages;
  std::vector<std::pair<uint32_t, uint8_t>> bytes;  // address, value
};

class HexReaderAccepts : public HexReader, public ::testing::WithParamInterface<AcceptedCase> {};

TEST_P(HexReaderAccepts, LoadsExactlyTheDataRecords) {
  const Image image = load(GetParam().content);
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(spansOf(*image), GetParam().spans);
  EXPECT_EQ(image->usedPages, GetParam().usedPages);
  EXPECT_EQ(static_cast<int32_t>(flaggedPages(*image).size()), GetParam().usedPages);
  for (const auto& [address, value] : GetParam().bytes) {
    EXPECT_EQ(image->data[address], value) << "at " << address;
  }
  // Bytes no record supplied stay erased.
  uint32_t from = 0;
  for (const auto& [first, last] : spansOf(*image)) {
    for (uint32_t a = from; a < first; ++a) ASSERT_EQ(image->data[a], 0xFF) << "at " << a;
    from = last + 1;
  }
  for (uint32_t a = from; a < sizeof image->data; ++a) ASSERT_EQ(image->data[a], 0xFF);
}

INSTANTIATE_TEST_SUITE_P(
    Files, HexReaderAccepts,
    ::testing::Values(
        AcceptedCase{"OnlyTheEndRecord", ":00000001FF\n", {}, 0, {}},
        AcceptedCase{"AdjacentRecordsOneSpan",
                     ":10000000000102030405060708090A0B0C0D0E0F78\n"
                     ":10001000101112131415161718191A1B1C1D1E1F68\n:00000001FF\n",
                     {{0, 0x1F}},
                     1,
                     {{0, 0x00}, {0x1F, 0x1F}}},
        AcceptedCase{"TextAroundRecordsCrLfLowerCase",
                     "made by hand\r\n:03000000a1b2c3e7\r\n-- next --\r\n:02002000dead53\r\n"
                     ":00000001ff\r\n",
                     {{0, 2}, {0x20, 0x21}},
                     1,
                     {{0, 0xA1}, {2, 0xC3}, {0x21, 0xAD}}},
        AcceptedCase{"RecordSplitBetweenFields",
                     ":03\n00\r\n00 00\n02\n01\t00\nFA\n:00000001FF",
                     {{0, 2}},
                     1,
                     {{0, 0x02}, {1, 0x01}, {2, 0x00}}},
        AcceptedCase{"OneDigitFields",
                     ":3 0000 0 2 1 0 FA\n:00000001FF\n",
                     {{0, 2}},
                     1,
                     {{0, 0x02}, {1, 0x01}}},
        AcceptedCase{"EndRecordAnyCountAndChecksumRestIgnored",
                     ":03000000020100FA\n:FF00000112\n:0300000099"
                     "9999ZZ not read\n",
                     {{0, 2}},
                     1,
                     {{0, 0x02}}},
        AcceptedCase{"ExtendedLinearAddressOfZeroChangesNothing",
                     ":020000040000FA\n:0101000055A9\n:00000001FF\n",
                     {{0x100, 0x100}},
                     1,
                     {{0x100, 0x55}}},
        AcceptedCase{"ExtendedSegmentAddressAddsSixteenTimesItsValue",
                     ":020000020010EC\n:0101000055A9\n:00000001FF\n",
                     {{0x200, 0x200}},
                     1,
                     {{0x200, 0x55}, {0x100, 0xFF}}},
        AcceptedCase{"StartAddressRecordsHaveNoEffect",
                     ":0400000300001234B3\n:0400000500001234B1\n:03030000ABCDEF93\n:00000001FF\n",
                     {{0x300, 0x302}},
                     1,
                     {{0x300, 0xAB}}},
        AcceptedCase{"UnknownTypeCountZeroIgnored", ":00000006FA\n:00000001FF\n", {}, 0, {}},
        // Nothing after the type is read as data: the next two digits are the checksum.
        AcceptedCase{
            "UnknownTypeDigitsAfterTypeAreChecksum", ":02000006F8BB45\n:00000001FF\n", {}, 0, {}},
        AcceptedCase{"LaterRecordOverwrites",
                     ":020000001122CB\n:02000100334486\n:00000001FF\n",
                     {{0, 2}},
                     1,
                     {{0, 0x11}, {1, 0x33}, {2, 0x44}}},
        AcceptedCase{"OneByteRecordsInAnyOrderMergeIntoSpans",
                     ":0100050044B6\n:0100000011EE\n:0100020033CA\n:0100010022DC\n"
                     ":0100040055A6\n:010100006698\n:00000001FF\n",
                     {{0, 2}, {4, 5}, {0x100, 0x100}},
                     2,
                     {{0, 0x11}, {1, 0x22}, {2, 0x33}, {4, 0x55}, {5, 0x44}, {0x100, 0x66}}},
        AcceptedCase{"CountZeroDataRecordAddsNothing", ":00123400BA\n:00000001FF\n", {}, 0, {}},
        // The page map has no flag for the bytes past 0xFFFF.
        AcceptedCase{"RecordRunsPastSixteenBits",
                     ":04FFFE001122334455\n:00000001FF\n",
                     {{0xFFFE, 0x10001}},
                     1,
                     {{0xFFFE, 0x11}, {0xFFFF, 0x22}, {0x10000, 0x33}, {0x10001, 0x44}}}),
    [](const ::testing::TestParamInfo<AcceptedCase>& info) { return info.param.name; });

struct RejectedCase {
  const char* name;
  std::string content;
};

class HexReaderRejects : public HexReader, public ::testing::WithParamInterface<RejectedCase> {};

TEST_P(HexReaderRejects, GivesNothingAfterTheParseMessage) {
  EXPECT_EQ(load(GetParam().content), nullptr);
  expectOneBox("Error parsing hexfile \"" + path + "\"!\nIt is not a proper HEX-file.");
}

INSTANTIATE_TEST_SUITE_P(
    Files, HexReaderRejects,
    ::testing::Values(
        RejectedCase{"EmptyFile", ""}, RejectedCase{"TextWithoutRecords", "no records here\n"},
        RejectedCase{"NoEndRecord", ":03000000020100FA\n:02002000DEAD53\n"},
        RejectedCase{"DataChecksumWrong", ":03000000020100FB\n:00000001FF\n"},
        RejectedCase{"LaterDataChecksumWrong", ":03000000020100FA\n:02002000DEAD54\n:00000001FF\n"},
        RejectedCase{"ExtendedAddressChecksumWrong", ":020000040001F8\n:00000001FF\n"},
        RejectedCase{"UnknownTypeChecksumWrong", ":00000006FB\n:00000001FF\n"},
        RejectedCase{"UnknownTypeWithData", ":02000006AABB93\n:00000001FF\n"},
        RejectedCase{"CountNotHex", ":G3000000020100FA\n:00000001FF\n"},
        RejectedCase{"AddressNotHex", ":03 00 x0 00020100FA\n:00000001FF\n"},
        RejectedCase{"TypeMissing", ":030000\n:00000001FF\n"},
        RejectedCase{"DataByteMissing", ":0300000002FB\n:00000001FF\n"},
        RejectedCase{"ChecksumMissing", ":03000000020100\n:00000001FF\n"},
        RejectedCase{"EndsInsideRecord", ":0300000002"},
        RejectedCase{"EndsAfterStartCode", ":03000000020100FA\n:"}),
    [](const ::testing::TestParamInfo<RejectedCase>& info) { return info.param.name; });

// Data an extended address puts past 0xFFFF has no place in a 16-bit image: said so.
TEST_F(HexReader, ExtendedAddressPastSixteenBitsIsSaidSo) {
  const std::string text = "The hexfile \"" + path +
                           "\" cannot be loaded!\nIts extended address records (02, 04) put "
                           "data past 0xFFFF, where no 16-bit address reaches.";
  const struct {
    const char* content;
    const char* reason;
  } cases[] = {
      {":020000040001F9\n:0101000055A9\n:00000001FF\n", "0x10100"},
      {":020000021000EC\n:03030000ABCDEF93\n:00000001FF\n", "0x10300"},
      {":020000020FFFEE\n:01001000559A\n:00000001FF\n", "0x10000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    boxes.boxes.clear();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(load(c.content), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              path + ": line 2: an extended address record puts data at " + c.reason +
                  ", past 0xFFFF\n");
    expectOneBox(text);
  }
}

// The box keeps the reader's own text; the line and the reason follow it on standard error.
TEST_F(HexReader, ParseErrorTellsTheLineAndTheReasonAfterTheMessage) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(load(":03000000020100FA\n:03000300020100F7\n:0300080002FF1F00\n:00000001FF\n"),
            nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            path + ": line 3: checksum mismatch (D5 != 00)\n");
  expectOneBox("Error parsing hexfile \"" + path + "\"!\nIt is not a proper HEX-file.");
}

TEST_F(HexReader, MissingFileIsNotFound) {
  const std::string missing = root.file("absent.hex");
  EXPECT_EQ(kestoReadHexFile(missing.c_str(), 7), nullptr);
  expectOneBox("The hexfile \"" + missing + "\" cannot be found!");
}

// The box keeps its text; the real cause goes to standard error beside it.
TEST_F(HexReader, PathThatIsNoReadableFileIsNotFoundWithTheCauseOnStandardError) {
  writeFile(path, ":00000001FF\n");
  const std::string loop = root.file("loop.hex");
  std::filesystem::create_symlink(loop, loop);
  const struct {
    std::string path;
    std::string cause;
  } cases[] = {
      {root.file("absent.hex"), "No such file or directory"},
      {"/dev/zero", "is a character device"},
      {root.path(), "is a directory"},
      {path + "/inner.hex", "Not a directory"},
      {loop, "Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    boxes.boxes.clear();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(kestoReadHexFile(c.path.c_str(), 7), nullptr) << c.path;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.path + ": " + c.cause + "\n");
    expectOneBox("The hexfile \"" + c.path + "\" cannot be found!");
  }
}

TEST_F(HexReader, ReadsWhatAFifoCarries) {
  const std::string fifo = root.file("pipe.hex");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] { writeFile(fifo, ":01004000556A\n:00000001FF\n"); });
  const Image image(kestoReadHexFile(fifo.c_str(), 7));
  writer.join();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(spansOf(*image), (Spans{{0x40, 0x40}}));
  EXPECT_EQ(image->data[0x40], 0x55);
}

// A stream that never ends, repeating one text; counts what it handed out.
struct EndlessSource {
  std::string text;
  size_t at = 0;
  long handedOut = 0;

  std::FILE* open() {
    cookie_io_functions_t functions{};
    functions.read = [](void* cookie, char* buffer, size_t size) -> ssize_t {
      auto* source = static_cast<EndlessSource*>(cookie);
      for (size_t i = 0; i < size; ++i) {
        buffer[i] = source->text[source->at];
        source->at = (source->at + 1) % source->text.size();
      }
      source->handedOut += static_cast<long>(size);
      return static_cast<ssize_t>(size);
    };
    return ::fopencookie(this, "r", functions);
  }
};

TEST(HexReaderBound, InputWithoutAnEndWithinTheBoundIsNotAHexFile) {
  for (const std::string& text : {std::string(1, '\0'), std::string("noise "),
                                  std::string(":0000000000\n"), std::string(":01000000AA55\n")}) {
    EndlessSource source{text};
    std::FILE* in = source.open();
    ASSERT_NE(in, nullptr);
    Mem8051 mem;
    ASSERT_NE(Mem8051Init(&mem, 7), nullptr);
    EXPECT_EQ(image::readHexRecords(in, mem), image::ReadResult::kNotProper) << text;
    // Read up to the bound and no further than the stream's buffer beyond it.
    EXPECT_GE(source.handedOut, image::kMaxImageInput);
    EXPECT_LE(source.handedOut, image::kMaxImageInput + 2 * BUFSIZ);
    std::fclose(in);
    Mem8051Destroy(&mem);
  }
}

TEST_F(HexReader, PassesThePageShiftOn) {
  const Image image = load(":10000000000102030405060708090A0B0C0D0E0F78\n:00000001FF\n", 2);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->pageShift, 2);
  EXPECT_EQ(flaggedPages(*image), (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST(HexReaderPrecondition, NullPathStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(kestoReadHexFile(nullptr, 7), "Assertion failed: path, file kesto_dll, line [0-9]+");
}

// A presenter that cannot show anything; the reader must still fail cleanly.
class ThrowingPresenter : public standins::MessagePresenter {
 public:
  ThrowingPresenter() : previous_(standins::installPresenter(this)) {}
  ~ThrowingPresenter() override { standins::installPresenter(previous_); }
  int present(const std::string&, const std::string&, unsigned) override { throw std::bad_alloc(); }
  void beep(unsigned) override {}

 private:
  standins::MessagePresenter* previous_;
};

TEST(HexMessages, FallBackToStandardErrorWhenNoBoxCanBeShown) {
  TempRoot root;
  const std::string missing = root.file("absent.hex");
  ThrowingPresenter presenter;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(kestoReadHexFile(missing.c_str(), 7), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Vantrel SPI Programmer Error: The hexfile \"" + missing + "\" cannot be found!\n" +
                missing + ": No such file or directory\n");
}

}  // namespace
}  // namespace kesto::test
