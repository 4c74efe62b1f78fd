// A read's file through the run's C interface on the virtual target: the format asked or
// named, a binary file's start, the erased tail left out, what the sink is told of the
// file, and "-" as standard input and output only when the request asks for it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kesto/image/image_file.h"
#include "kesto/kesto.h"
#include "kesto/run/run.h"
#include "platform/byte_codec.h"
#include "platform/replace_calls.h"
#include "tests/engine/device_fixture.h"
#include "tests/run/run_request.h"

namespace kesto::test {
namespace {

using vtarget::InstructionKind;

// What a read's run tells: the file written, the questions, the problems, the end.
struct ReadSink {
  std::vector<KestoImageFacts> written;
  std::vector<int> questions;
  std::string problems;
  int outcome = -1;

  KestoRunSink sink() {
    KestoRunSink s{};
    s.size = sizeof s;
    s.context = this;
    s.ask = [](void* c, int question, const char*, const char*) {
      self(c).questions.push_back(question);
      return 1;
    };
    s.problem = [](void* c, int, const char* caption, const char* text) {
      self(c).problems += std::string(caption) + ": " + text + "\n";
    };
    s.finished = [](void* c, int outcome, uint32_t, const char*) { self(c).outcome = outcome; };
    s.imageWritten = [](void* c, const KestoImageFacts* facts) {
      self(c).written.push_back(*facts);
    };
    return s;
  }
  static ReadSink& self(void* c) { return *static_cast<ReadSink*>(c); }
};

std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// While it lives, descriptor fd is the file at path (made empty) or the pipe's end given.
class Redirect {
 public:
  Redirect(int fd, int replacement) : fd_(fd), saved_(::dup(fd)) {
    std::fflush(stdout);
    ::dup2(replacement, fd);
  }
  ~Redirect() {
    std::fflush(stdout);
    ::dup2(saved_, fd_);
    ::close(saved_);
  }
  Redirect(const Redirect&) = delete;
  Redirect& operator=(const Redirect&) = delete;

 private:
  int fd_;
  int saved_;
};

// A pipe holding text, its writing end closed: standard input as a shell gives it.
int pipeHolding(const std::string& text) {
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  EXPECT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(ends[1]);
  return ends[0];
}

class ReadOutput : public DeviceTest {
 protected:
  void SetUp() override {
    open();
    Image image;
    image.write(0x0000, {0x02, 0x00, 0x80});
    image.write(0x0080, {0x80, 0xFE, 0x12, 0x34});
    ASSERT_EQ(DeviceTest::run(image.get(), KESTO_ACTION_PROGRAM), KESTO_RESULT_SUCCESS);
  }

  int runOf(int action, const std::string& file, uint32_t flags, int format = KESTO_FORMAT_AUTO,
            uint32_t offset = 0) {
    KestoRunRequest request = runRequest(action, file);
    request.flags = flags;
    request.format = format;
    request.offset = offset;
    const KestoRunSink s = sink.sink();
    return kestoRun(&request, &s);
  }

  // The device's bytes first ... last.
  std::string flash(uint32_t first, uint32_t last) const {
    const auto& f = target->flash();
    return std::string(f.begin() + first, f.begin() + last + 1);
  }

  ReadSink sink;
};

struct ReadCase {
  const char* name;
  const char* file;
  int format;  // asked for
  uint32_t offset;
  bool trim;
  int written;  // the format written
  uint32_t first;
  uint32_t last;  // the addresses the file holds
};

class ReadFormats : public ReadOutput, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadFormats, WritesTheDevicesBytesInTheFormatAndTellsThem) {
  const ReadCase& c = GetParam();
  const std::string path = root.file(c.file);
  ASSERT_EQ(runOf(KESTO_ACTION_READ, path, c.trim ? KESTO_RUN_TRIM : 0u, c.format, c.offset),
            KESTO_RUN_SUCCEEDED)
      << sink.problems;
  const std::string expected = flash(c.first, c.last);
  if (c.written == KESTO_FORMAT_BIN) {
    EXPECT_EQ(contentOf(path), expected);
  } else {
    // Read back in the format it must have: the same addresses and bytes.
    image::LoadReport report;
    const run::ImagePtr back(image::loadImageFile(path.c_str(), c.written, 0, 7, report));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->spans.next->first, c.first);
    EXPECT_EQ(back->spans.next->last, c.last);
    EXPECT_EQ(back->spans.next->next, nullptr);
    EXPECT_EQ(std::string(back->data + c.first, back->data + c.last + 1), expected);
  }
  ASSERT_EQ(sink.written.size(), 1u);
  EXPECT_EQ(sink.written[0].format, c.written);
  EXPECT_EQ(sink.written[0].bytes, expected.size());
  EXPECT_EQ(sink.written[0].crc32, platform::crc32(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Reads, ReadFormats,
    ::testing::Values(
        ReadCase{"HexByName", "out.hex", KESTO_FORMAT_AUTO, 0, false, KESTO_FORMAT_HEX, 0, 0x7FFF},
        ReadCase{"HexWhenTheNameTellsNothing", "out.txt", KESTO_FORMAT_AUTO, 0, true,
                 KESTO_FORMAT_HEX, 0, 0x83},
        ReadCase{"SrecByName", "out.S19", KESTO_FORMAT_AUTO, 0, true, KESTO_FORMAT_SREC, 0, 0x83},
        ReadCase{"SrecAskedWhateverTheName", "out.hex", KESTO_FORMAT_SREC, 0, false,
                 KESTO_FORMAT_SREC, 0, 0x7FFF},
        ReadCase{"BinaryByNameTrimmed", "out.bin", KESTO_FORMAT_AUTO, 0, true, KESTO_FORMAT_BIN, 0,
                 0x83},
        ReadCase{"BinaryFromItsOffsetTrimmed", "part", KESTO_FORMAT_BIN, 0x80, true,
                 KESTO_FORMAT_BIN, 0x80, 0x83},
        ReadCase{"BinaryFromItsOffsetToTheEnd", "top.bin", KESTO_FORMAT_AUTO, 0x7F00, false,
                 KESTO_FORMAT_BIN, 0x7F00, 0x7FFF}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST_F(ReadOutput, TrimOfAnErasedDeviceGivesFilesWithoutData) {
  ASSERT_EQ(runOf(KESTO_ACTION_ERASE, "", 0), KESTO_RUN_SUCCEEDED);
  const struct {
    const char* file;
    std::string content;
  } cases[] = {
      {"out.hex", ":00000001FF\n"},
      {"out.srec", "S0030000FC\nS5030000FC\nS9030000FC\n"},
      {"out.bin", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    sink = ReadSink{};
    const std::string path = root.file(c.file);
    ASSERT_EQ(runOf(KESTO_ACTION_READ, path, KESTO_RUN_TRIM), KESTO_RUN_SUCCEEDED);
    EXPECT_EQ(contentOf(path), c.content);
    ASSERT_EQ(sink.written.size(), 1u);
    EXPECT_EQ(sink.written[0].bytes, 0u);
    EXPECT_EQ(sink.written[0].crc32, 0u);
  }
}

TEST_F(ReadOutput, AFormatTheLibraryDoesNotKnowIsRefusedBeforeTheDevice) {
  const uint64_t enables = count(InstructionKind::programmingEnable);
  for (const int format : {-1, KESTO_FORMAT_SREC + 1}) {
    SCOPED_TRACE(format);
    sink = ReadSink{};
    const std::string path = root.file("out.hex");
    EXPECT_EQ(runOf(KESTO_ACTION_READ, path, 0, format), KESTO_RUN_REFUSED);
    EXPECT_NE(sink.problems.find("The request names no file format the library reads."),
              std::string::npos)
        << sink.problems;
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  EXPECT_EQ(count(InstructionKind::programmingEnable), enables);
}

// Intel HEX and S-records name each byte's address: an offset would be ignored unseen.
TEST_F(ReadOutput, AnOffsetWithAFormatThatNamesItsAddressesIsRefusedBeforeTheDevice) {
  const uint64_t enables = count(InstructionKind::programmingEnable);
  for (const char* file : {"out.hex", "out.srec"}) {
    SCOPED_TRACE(file);
    sink = ReadSink{};
    const std::string path = root.file(file);
    EXPECT_EQ(runOf(KESTO_ACTION_READ, path, 0, KESTO_FORMAT_AUTO, 0x80), KESTO_RUN_REFUSED);
    EXPECT_EQ(sink.problems, "Input Error!: An offset places only a binary file, and \"" + path +
                                 "\" is not one.\n");
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  EXPECT_EQ(count(InstructionKind::programmingEnable), enables);
}

// A read whose file cannot be synced to the disk (an I/O error) fails and leaves the file
// that was there, and no temporary file beside it.
TEST_F(ReadOutput, AFileThatCannotBeSyncedFailsTheReadAndKeepsTheOldOne) {
  static const platform::ReplaceCalls failingSync{
      platform::systemReplaceCalls().makeTemporary, platform::systemReplaceCalls().write,
      [](int) {
        errno = EIO;
        return -1;
      },
      platform::systemReplaceCalls().close, platform::systemReplaceCalls().rename};
  const std::string file = root.file("board.hex");
  std::ofstream(file) << ":00000001FF\n";
  platform::installReplaceCalls(&failingSync);
  const int outcome = runOf(KESTO_ACTION_READ, file, 0);
  platform::installReplaceCalls(nullptr);
  EXPECT_NE(outcome, KESTO_RUN_SUCCEEDED);
  EXPECT_EQ(contentOf(file), ":00000001FF\n");
  EXPECT_TRUE(sink.written.empty());
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root.path())) {
    files += entry.path().filename().string().rfind("board.hex", 0) == 0;
  }
  EXPECT_EQ(files, 1u);
}

// The null device takes a read as a plain open of it would, not refused as no regular file.
TEST_F(ReadOutput, TheNullDeviceTakesARead) {
  EXPECT_EQ(runOf(KESTO_ACTION_READ, "/dev/null", 0), KESTO_RUN_SUCCEEDED) << sink.problems;
}

// The dialog's file field may hold "-": without the request's flag it names a file, asked
// about before it is replaced, and standard input and output are left alone.
TEST_F(ReadOutput, DashWithoutTheFlagIsAFileOfThatName) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(root.path());
  const std::string input = "S1040081AAD0\nS9030000FC\n";  // would put 0xAA at 0x81
  const int in = pipeHolding(input);
  const std::string outFile = root.file("stdout");
  const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  {
    const Redirect stdinFromPipe(STDIN_FILENO, in);
    const Redirect stdoutToFile(STDOUT_FILENO, out);
    EXPECT_EQ(runOf(KESTO_ACTION_READ, "-", 0), KESTO_RUN_SUCCEEDED);
    EXPECT_TRUE(sink.questions.empty());
    image::LoadReport report;
    const run::ImagePtr read(image::loadImageFile("-", KESTO_FORMAT_HEX, 0, 7, report));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::string(read->data, read->data + 0x8000), flash(0, 0x7FFF));

    // Programmed from the file "-", not from standard input.
    std::ofstream("-") << ":010081005529\n:00000001FF\n";
    EXPECT_EQ(runOf(KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY, "-", 0), KESTO_RUN_SUCCEEDED)
        << sink.problems;
    EXPECT_EQ(flash(0x81, 0x81), "\x55");

    sink = ReadSink{};
    EXPECT_EQ(runOf(KESTO_ACTION_READ, "-", 0), KESTO_RUN_SUCCEEDED);
    EXPECT_EQ(sink.questions, std::vector<int>{KESTO_QUESTION_OVERWRITE});
  }
  std::filesystem::current_path(before);
  ::close(out);
  EXPECT_EQ(contentOf(outFile), "");
  char left[64];
  EXPECT_EQ(::read(in, left, sizeof left), static_cast<ssize_t>(input.size()));
  ::close(in);
}

// With the flag, "-" is standard input for a program and standard output for a read,
// which is written whole and never asked about; a file "-" stays as it is.
TEST_F(ReadOutput, DashWithTheFlagIsStandardInputAndOutput) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(root.path());
  std::ofstream("-") << "a file of that name\n";
  const int in = pipeHolding("S10400815525\nS9030000FC\n");
  const std::string outFile = root.file("stdout");
  const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  {
    const Redirect stdinFromPipe(STDIN_FILENO, in);
    const Redirect stdoutToFile(STDOUT_FILENO, out);
    EXPECT_EQ(runOf(KESTO_ACTION_PROGRAM | KESTO_ACTION_VERIFY, "-", KESTO_RUN_STANDARD_STREAMS),
              KESTO_RUN_SUCCEEDED)
        << sink.problems;
    EXPECT_EQ(flash(0x81, 0x81), "\x55");
    EXPECT_EQ(runOf(KESTO_ACTION_READ, "-", KESTO_RUN_STANDARD_STREAMS | KESTO_RUN_TRIM,
                    KESTO_FORMAT_BIN),
              KESTO_RUN_SUCCEEDED)
        << sink.problems;
  }
  std::filesystem::current_path(before);
  ::close(in);
  ::close(out);
  EXPECT_TRUE(sink.questions.empty());
  // The erased device with 0x55 at 0x81, its erased tail left out.
  EXPECT_EQ(contentOf(outFile), std::string(0x81, '\xFF') + "\x55");
  EXPECT_EQ(contentOf(root.file("-")), "a file of that name\n");
  ASSERT_EQ(sink.written.size(), 1u);
  EXPECT_EQ(sink.written[0].bytes, 0x82u);
}

TEST_F(ReadOutput, AClosedStandardOutputIsRefusedBeforeTheDevice) {
  const uint64_t enables = count(InstructionKind::programmingEnable);
  const int closed = ::open("/dev/null", O_RDONLY | O_CLOEXEC);  // not open for writing
  {
    const Redirect stdoutReadOnly(STDOUT_FILENO, closed);
    EXPECT_EQ(runOf(KESTO_ACTION_READ, "-", KESTO_RUN_STANDARD_STREAMS), KESTO_RUN_REFUSED);
  }
  ::close(closed);
  EXPECT_NE(sink.problems.find("The HEX-file \"(standard output)\" cannot be written: Bad file "
                               "descriptor."),
            std::string::npos)
      << sink.problems;
  EXPECT_EQ(count(InstructionKind::programmingEnable), enables);
}

// The writer's words reach the caller's sink as every problem does, never a box of its own.
TEST_F(ReadOutput, AFileNotWrittenAfterTheReadIsTheSinksProblem) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);  // takes nothing: no space left
  ASSERT_GE(full, 0);
  {
    const Redirect stdoutToFull(STDOUT_FILENO, full);
    EXPECT_EQ(runOf(KESTO_ACTION_READ, "-", KESTO_RUN_STANDARD_STREAMS), KESTO_RUN_FAILED);
  }
  ::close(full);
  EXPECT_EQ(sink.problems,
            "Vantrel SPI Programmer Error: The hexfile \"(standard output)\" could not be written "
            "completely!\n(standard output): No space left on device\n");
  EXPECT_TRUE(presenter.boxes.empty()) << presenter.boxes.front().text;
  EXPECT_TRUE(sink.written.empty());
}

}  // namespace
}  // namespace kesto::test
