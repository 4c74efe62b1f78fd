// Writing Intel HEX files: the exact text, reading it back, and failures that keep the
// file that was there.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kesto/kesto.h"
#include "standins/message_box.h"
#include "tests/image/image_testing.h"
#include "tests/support/bound_by_permissions.h"
#include "tests/support/scripted_presenter.h"
#include "tests/support/temp_root.h"

namespace kesto::test {
namespace {

class HexWriter : public ::testing::Test {
 protected:
  void expectOneBox(const std::string& text) {
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, text);
    EXPECT_EQ(boxes.boxes[0].caption, "Vantrel SPI Programmer Error");
    EXPECT_EQ(boxes.boxes[0].style, standins::kMbOk | standins::kMbTaskModal);
  }
  // The old file is there as it was, and no temporary file is left beside it.
  void expectOldFileKept() {
    EXPECT_EQ(readFile(path), kOldContent);
    EXPECT_EQ(folderEntries(root.path()), std::vector<std::string>{"saved.hex"});
  }

  static constexpr char kOldContent[] = ":0100000011EE\n:00000001FF\n";
  TempRoot root;
  ScriptedPresenter boxes;
  const std::string path = root.file("saved.hex");
};

struct TextCase {
  const char* name;
  std::vector<Block> blocks;
  std::string text;
};

class HexWriterText : public HexWriter, public ::testing::WithParamInterface<TextCase> {};

TEST_P(HexWriterText, IsExactAndReadsBackTheSame) {
  const Image image = imageOf(GetParam().blocks);
  const Snapshot before = snapshotOf(*image);
  ASSERT_EQ(kestoWriteHexFile(image.get(), path.c_str()), 0);
  EXPECT_EQ(readFile(path), GetParam().text);
  EXPECT_EQ(snapshotOf(*image), before);
  EXPECT_TRUE(boxes.boxes.empty());

  const Image back(kestoReadHexFile(path.c_str(), 7));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(spansOf(*back), spansOf(*image));
  EXPECT_TRUE(std::equal(std::begin(back->data), std::end(back->data), std::begin(image->data)));
  EXPECT_EQ(flaggedPages(*back), flaggedPages(*image));
}

INSTANTIATE_TEST_SUITE_P(
    Images, HexWriterText,
    ::testing::Values(
        TextCase{"Empty", {}, ":00000001FF\n"},
        TextCase{"ThreeBytes", {{0, {0x02, 0x01, 0x00}}}, ":03000000020100FA\n:00000001FF\n"},
        TextCase{"SixteenByteRecordsThenTheRest",
                 {{0, counting(0, 0x25)}},
                 ":10000000000102030405060708090A0B0C0D0E0F78\n"
                 ":10001000101112131415161718191A1B1C1D1E1F68\n"
                 ":05002000202122232431\n:00000001FF\n"},
        TextCase{"OneByte", {{0x40, {0xAB}}}, ":01004000AB14\n:00000001FF\n"},
        TextCase{"CountedFromTheSpanStart",
                 {{0x1234, counting(0xF0, 20)}},
                 ":10123400F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF32\n:0412440000010203A0\n"
                 ":00000001FF\n"},
        TextCase{"SpansLowestFirst",
                 {{0x40, {0xAB}}, {0, {0x02, 0x01, 0x00}}},
                 ":03000000020100FA\n:01004000AB14\n:00000001FF\n"},
        TextCase{"EndingAtTheLastSixteenBitAddress",
                 {{0xFFF8, counting(0, 8)}},
                 ":08FFF8000001020304050607E5\n:00000001FF\n"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; });

TEST_F(HexWriter, SpanWithoutLoadedBytesIsWrittenErased) {
  const Image image = newImage();
  Mem8051AddSpan(image.get(), 0x10, 3);
  ASSERT_EQ(kestoWriteHexFile(image.get(), path.c_str()), 0);
  EXPECT_EQ(readFile(path), ":03001000FFFFFFF0\n:00000001FF\n");
}

TEST_F(HexWriter, ReplacesTheOldFileAndGivesANewOneTheUsualMode) {
  writeFile(path, kOldContent);
  const Image image = imageOf({{0, {0x02, 0x01, 0x00}}});
  ASSERT_EQ(kestoWriteHexFile(image.get(), path.c_str()), 0);
  EXPECT_EQ(readFile(path), ":03000000020100FA\n:00000001FF\n");

  const mode_t mask = ::umask(022);
  const std::string fresh = root.file("fresh.hex");
  EXPECT_EQ(kestoWriteHexFile(image.get(), fresh.c_str()), 0);
  ::umask(mask);
  EXPECT_EQ(std::filesystem::status(fresh).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read | std::filesystem::perms::others_read);
}

struct HighSpanCase {
  const char* name;
  Spans spans;
};

class HexWriterAboveSixteenBits : public HexWriter,
                                  public ::testing::WithParamInterface<HighSpanCase> {};

TEST_P(HexWriterAboveSixteenBits, RefusesTheWholeImage) {
  writeFile(path, kOldContent);
  const Image image = newImage();
  Mem8051AddSpan(image.get(), 0x100, 16);
  for (const auto& [first, last] : GetParam().spans) {
    // An address above 0xFFFF is reached only from 0xFFFF: add from there, then take
    // away what lies below the span.
    Mem8051AddSpan(image.get(), 0xFFFF, static_cast<int32_t>(last - 0xFFFF + 1));
    if (first > 0xFFFF)
      Mem8051DeleteSpan(image.get(), 0xFFFF, static_cast<int32_t>(first - 0xFFFF));
  }
  ASSERT_EQ(spansOf(*image).back(), GetParam().spans.back());

  EXPECT_NE(kestoWriteHexFile(image.get(), path.c_str()), 0);
  expectOneBox("The hexfile \"" + path +
               "\" cannot be written!\nThe image holds data above address 0xFFFF, which a "
               "HEX-file with 16-bit addresses cannot hold.");
  expectOldFileKept();
}

INSTANTIATE_TEST_SUITE_P(
    Images, HexWriterAboveSixteenBits,
    ::testing::Values(HighSpanCase{"StraddlingSixteenBits", {{0xFFFF, 0x10000}}},
                      HighSpanCase{"JustAbove", {{0x10000, 0x10000}}},
                      HighSpanCase{"AtTheImageEnd", {{0x1FFFF, 0x1FFFF}}}),
    [](const ::testing::TestParamInfo<HighSpanCase>& info) { return info.param.name; });

TEST_F(HexWriter, CannotOpenSaysSoAndAnswersWithTheButton) {
  const Image image = imageOf({{0, {1}}});
  const std::string nowhere = root.file("missing folder/saved.hex");
  boxes.answer(standins::kIdCancel);
  EXPECT_EQ(kestoWriteHexFile(image.get(), nowhere.c_str()), standins::kIdCancel);
  expectOneBox("The hexfile \"" + nowhere + "\" cannot be opened for writing!");

  boxes.answer(0);  // a box that failed to show still gives a failure
  EXPECT_NE(kestoWriteHexFile(image.get(), nowhere.c_str()), 0);
}

// A folder or a socket at the path stays as it is; the box keeps its text and the cause
// goes to standard error.
TEST_F(HexWriter, AFolderOrASocketIsRefusedAndKept) {
  const Image image = imageOf({{0, {1}}});
  const std::string folder = root.file("folder.hex");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  const std::string socketPath = root.file("socket.hex");
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::pair<std::string, std::string> cases[] = {{folder, "is a directory"},
                                                       {socketPath, "is a socket"}};
  for (const auto& [target, cause] : cases) {
    struct stat before {};
    ASSERT_EQ(::lstat(target.c_str(), &before), 0);
    boxes.boxes.clear();
    ::testing::internal::CaptureStderr();
    EXPECT_NE(kestoWriteHexFile(image.get(), target.c_str()), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), target + ": " + cause + "\n");
    expectOneBox("The hexfile \"" + target + "\" cannot be opened for writing!");
    struct stat after {};
    ASSERT_EQ(::lstat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << target;
    EXPECT_EQ(after.st_mode, before.st_mode) << target;
  }
  ::close(listener);
  EXPECT_EQ(folderEntries(root.path()).size(), std::size(cases));
}

// The null device and a FIFO are written as a plain open writes them.
TEST_F(HexWriter, TheNullDeviceAndAFifoAreWrittenAsOpened) {
  const Image image = imageOf({{0, {0x02, 0x01, 0x00}}});
  EXPECT_EQ(kestoWriteHexFile(image.get(), "/dev/null"), 0);
  const std::string fifo = root.file("fifo.hex");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(kestoWriteHexFile(image.get(), fifo.c_str()), 0);
  char text[256] = {};
  const ssize_t got = ::read(reader, text, sizeof text - 1);
  ::close(reader);
  EXPECT_EQ(std::string(text, got > 0 ? static_cast<size_t>(got) : 0),
            ":03000000020100FA\n:00000001FF\n");
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_TRUE(boxes.boxes.empty());
}

// A file the user may not write is refused as opening it is, and kept, although its
// folder would let it be replaced; a file the user may write in a folder that takes no
// new file is written in place.
TEST_F(HexWriter, PermissionsAreKeptAsAPlainOpenKeepsThem) {
  const Image image = imageOf({{0, {0x02, 0x01, 0x00}}});
  const std::string written = ":03000000020100FA\n:00000001FF\n";
  const int answer = runBoundByPermissions(root.path(), [&] {
    writeFile(path, kOldContent);
    std::filesystem::permissions(path, std::filesystem::perms(0444));
    if (kestoWriteHexFile(image.get(), path.c_str()) == 0) return 1;
    if (readFile(path) != kOldContent) return 2;
    if (std::filesystem::status(path).permissions() != std::filesystem::perms(0444)) return 3;
    if (boxes.boxes.size() != 1 ||
        boxes.boxes[0].text != "The hexfile \"" + path + "\" cannot be opened for writing!") {
      return 4;
    }
    const std::string locked = root.file("locked");
    const std::string inside = root.file("locked/saved.hex");
    std::filesystem::create_directory(locked);
    writeFile(inside, kOldContent);
    struct stat before {};
    ::stat(inside.c_str(), &before);
    std::filesystem::permissions(locked, std::filesystem::perms(0555));
    if (kestoWriteHexFile(image.get(), inside.c_str()) != 0) return 5;
    struct stat after {};
    ::stat(inside.c_str(), &after);
    if (readFile(inside) != written || after.st_ino != before.st_ino) return 6;
    std::filesystem::permissions(locked, std::filesystem::perms(0755));
    return 0;
  });
  EXPECT_EQ(answer, 0) << "1-4: the read-only file, 5-6: the file in a locked folder";
}

TEST_F(HexWriter, WritesThroughALinkIntoTheFileItPointsTo) {
  ASSERT_TRUE(std::filesystem::create_directory(root.file("kept")));
  const std::string target = root.file("kept/target.hex");
  writeFile(target, kOldContent);
  std::filesystem::permissions(target, std::filesystem::perms(0640));
  std::filesystem::create_symlink("kept/target.hex", path);
  const Image image = imageOf({{0, {0x02, 0x01, 0x00}}});
  ASSERT_EQ(kestoWriteHexFile(image.get(), path.c_str()), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  EXPECT_EQ(readFile(target), ":03000000020100FA\n:00000001FF\n");
  EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0640));
  EXPECT_EQ(folderEntries(root.file("kept")), std::vector<std::string>{"target.hex"});
}

TEST_F(HexWriter, ALinkThatPointsNowhereIsRefused) {
  std::filesystem::create_symlink("absent.hex", path);
  const Image image = imageOf({{0, {1}}});
  ::testing::internal::CaptureStderr();
  EXPECT_NE(kestoWriteHexFile(image.get(), path.c_str()), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            path + ": is a symbolic link that points nowhere\n");
  expectOneBox("The hexfile \"" + path + "\" cannot be opened for writing!");
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  EXPECT_EQ(folderEntries(root.path()), std::vector<std::string>{"saved.hex"});
}

// A file size limit makes the writes fail as a full disk would.
class HexWriterFullDisk : public HexWriter {
 protected:
  void SetUp() override {
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved_), 0);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  }
  void TearDown() override {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  void limitFileSize(rlim_t bytes) {
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  }

 private:
  rlimit saved_{};
  void (*previousHandler_)(int) = SIG_DFL;
};

TEST_F(HexWriterFullDisk, FailedWriteKeepsTheOldFile) {
  writeFile(path, kOldContent);
  const Image image = imageOf({{0, counting(0, 0x800)}});
  limitFileSize(1000);
  ::testing::internal::CaptureStderr();
  EXPECT_NE(kestoWriteHexFile(image.get(), path.c_str()), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), path + ": File too large\n");
  expectOneBox("The hexfile \"" + path + "\" could not be written completely!");
  expectOldFileKept();
}

TEST(HexWriterPreconditions, NullImageOrPathStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(kestoWriteHexFile(nullptr, "x.hex"),
               "Assertion failed: mem, file kesto_dll, line [0-9]+");
  Mem8051 image;
  Mem8051Init(&image, 7);
  EXPECT_DEATH(kestoWriteHexFile(&image, nullptr),
               "Assertion failed: path, file kesto_dll, line [0-9]+");
  Mem8051Destroy(&image);
}

}  // namespace
}  // namespace kesto::test
