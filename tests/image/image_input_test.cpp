// Images from standard input: read whole from a pipe, the format named or found from the
// first bytes (raw binary only when named), the same readers' checks as for files, and
// input that is too long, cannot be read or is of no format told refused with its name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "kesto/image/hex_reader.h"
#include "kesto/image/image_file.h"
#include "tests/image/image_testing.h"
#include "tests/support/scripted_presenter.h"
#include "tests/support/temp_root.h"

namespace kesto::test {
namespace {

struct Loaded {
  Image image;
  image::LoadReport report;
};

// What loadImageInput makes of the bytes written into a pipe by another thread.
Loaded loadFromPipe(const std::string& bytes, int format, uint32_t offset = 0) {
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  std::thread writer([&] {
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(ends[1], bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(ends[1]);
  });
  Loaded loaded;
  loaded.image.reset(image::loadImageInput(ends[0], image::kStandardInputName, format, offset, 7,
                                           loaded.report));
  writer.join();
  ::close(ends[0]);
  return loaded;
}

struct InputCase {
  const char* name;
  std::string bytes;
  int format;
  uint32_t offset;
  int found;
};

class ImageInput : public ::testing::TestWithParam<InputCase> {
 protected:
  ScriptedPresenter boxes;  // none is shown: the caller tells
};

TEST_P(ImageInput, LoadsTheBytesAtTheirAddresses) {
  const InputCase& c = GetParam();
  const Loaded loaded = loadFromPipe(c.bytes, c.format, c.offset);
  ASSERT_NE(loaded.image, nullptr);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(loaded.report.format, c.found);
  EXPECT_EQ(loaded.report.warning, "");
  EXPECT_EQ(spansOf(*loaded.image), (Spans{{0x80, 0x82}}));
  EXPECT_EQ(loaded.image->data[0x80], 0x02);
  EXPECT_EQ(loaded.image->data[0x81], 0x00);
  EXPECT_EQ(loaded.image->data[0x82], 0x80);
}

const std::string kHex = ":03008000020080FB\n:00000001FF\n";
const std::string kSrec = "S1060080020080F7\nS9030000FC\n";
const std::string kBinary("\x02\x00\x80", 3);

INSTANTIATE_TEST_SUITE_P(
    Formats, ImageInput,
    ::testing::Values(
        InputCase{"HexFoundFromItsFirstBytes", kHex, KESTO_FORMAT_AUTO, 0, KESTO_FORMAT_HEX},
        InputCase{"HexNamed", kHex, KESTO_FORMAT_HEX, 0, KESTO_FORMAT_HEX},
        InputCase{"SrecFoundFromItsFirstBytes", kSrec, KESTO_FORMAT_AUTO, 0, KESTO_FORMAT_SREC},
        InputCase{"SrecNamed", kSrec, KESTO_FORMAT_SREC, 0, KESTO_FORMAT_SREC},
        InputCase{"SrecAfterAByteOrderMark", "\xEF\xBB\xBF" + kSrec, KESTO_FORMAT_AUTO, 0,
                  KESTO_FORMAT_SREC},
        InputCase{"HexAfterAByteOrderMarkSkipsNothing", "\xEF\xBB\xBF" + kHex, KESTO_FORMAT_AUTO,
                  0, KESTO_FORMAT_HEX},
        InputCase{"BinaryNamedWithABinaryZero", kBinary, KESTO_FORMAT_BIN, 0x80, KESTO_FORMAT_BIN}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return info.param.name; });

class ImageInputRefused : public ::testing::Test {
 protected:
  // The loader shows nothing itself: its report tells the caller.
  void expectRefused(Mem8051* mem, const image::LoadReport& report, image::LoadFailure failure,
                     const std::string& text, const std::string& detail = "") {
    EXPECT_EQ(mem, nullptr);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(report.failure, failure);
    EXPECT_EQ(report.problem, text);
    EXPECT_EQ(report.detail, detail);
  }
  TempRoot root;
  ScriptedPresenter boxes;
};

TEST_F(ImageInputRefused, ByTheReaderOfItsFormat) {
  using image::LoadFailure;
  const struct {
    std::string bytes;
    int format;
    LoadFailure failure;
    std::string text;
    std::string detail;
  } cases[] = {
      {"S1060080020080F8\nS9030000FC\n", KESTO_FORMAT_AUTO, LoadFailure::kNotProper,
       "Error parsing S-record file \"(standard input)\"!\nIt is not a proper S-record file.",
       "(standard input): line 1: checksum mismatch (F7 != F8)"},
      {kSrec, KESTO_FORMAT_HEX, LoadFailure::kNotProper,
       "Error parsing hexfile \"(standard input)\"!\nIt is not a proper HEX-file.",
       "(standard input): line 3: no end record (:00000001FF) before the file ends"},
      {kBinary, KESTO_FORMAT_BIN, LoadFailure::kNotProper,
       "The binary file \"(standard input)\" does not fit below address 0x10000 from its "
       "offset.",
       ""},
      // Raw binary only when asked for: bytes of no format told are not guessed at.
      {kBinary, KESTO_FORMAT_AUTO, LoadFailure::kUnknownFormat,
       "Cannot tell the format of \"(standard input)\": it reads as neither Intel HEX nor "
       "S-record text, and only a file named .bin is taken as raw binary.",
       ""},
      {std::string("\x7F" "ELF\x02\x01\x01", 7), KESTO_FORMAT_AUTO, LoadFailure::kNotImage,
       "The file \"(standard input)\" is an ELF object file, not an image file: convert it with "
       "objcopy -O ihex.",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Loaded loaded = loadFromPipe(c.bytes, c.format, 0xFFFE);
    expectRefused(loaded.image.get(), loaded.report, c.failure, c.text, c.detail);
  }
}

TEST_F(ImageInputRefused, LongerThanAnyImageFileUnread) {
  // A sparse file one byte longer than the bound: erased bytes without end.
  const std::string path = root.file("long");
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, image::kMaxImageInput + 1), 0);
  image::LoadReport tooLong;
  expectRefused(
      image::loadImageInput(fd, image::kStandardInputName, KESTO_FORMAT_BIN, 0, 7, tooLong),
      tooLong, image::LoadFailure::kUnreadable,
      "The input \"(standard input)\" is longer than 64 MiB, more than any image file of the "
      "device can be.");
  // Exactly the bound is read, and then judged by its reader.
  ASSERT_EQ(::ftruncate(fd, image::kMaxImageInput), 0);
  ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
  image::LoadReport judged;
  expectRefused(
      image::loadImageInput(fd, image::kStandardInputName, KESTO_FORMAT_BIN, 0, 7, judged), judged,
      image::LoadFailure::kNotProper,
      "The binary file \"(standard input)\" does not fit below address 0x10000 from its "
      "offset.");
  ::close(fd);
}

TEST_F(ImageInputRefused, ThatCannotBeReadWithTheReason) {
  const int folder = ::open(root.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  image::LoadReport report;
  expectRefused(
      image::loadImageInput(folder, image::kStandardInputName, KESTO_FORMAT_AUTO, 0, 7, report),
      report, image::LoadFailure::kUnreadable, "The input \"(standard input)\" cannot be read!",
      "(standard input): Is a directory");
  ::close(folder);
}

TEST(FormatOfName, TellsTheFormatOnlyFromAKnownExtension) {
  const struct {
    const char* name;
    int format;
  } cases[] = {
      {"out.hex", KESTO_FORMAT_HEX}, {"OUT.IHX", KESTO_FORMAT_HEX},
      {"out.bin", KESTO_FORMAT_BIN}, {"a.S19", KESTO_FORMAT_SREC},
      {"a.s28", KESTO_FORMAT_SREC},  {"a.s37", KESTO_FORMAT_SREC},
      {"a.srec", KESTO_FORMAT_SREC}, {"a.mot", KESTO_FORMAT_SREC},
      {"-", KESTO_FORMAT_AUTO},      {"image", KESTO_FORMAT_AUTO},
      {"hex", KESTO_FORMAT_AUTO},    {"a.bin.txt", KESTO_FORMAT_AUTO},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(image::formatOfName(c.name), c.format);
  }
}

}  // namespace
}  // namespace kesto::test
