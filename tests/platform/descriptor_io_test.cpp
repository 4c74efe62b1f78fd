// Whole reads and writes on descriptors, and telling whether one is open for writing.
#include "platform/descriptor_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

namespace kesto::platform {
namespace {

// A pipe gives one end for each direction, and /dev/null opened for both counts as writable.
TEST(OpenForWriting, OnlyADescriptorOpenForWriting) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const int readWrite = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  ASSERT_GE(readWrite, 0);
  EXPECT_TRUE(openForWriting(ends[1]));
  EXPECT_TRUE(openForWriting(readWrite));
  errno = 0;
  EXPECT_FALSE(openForWriting(ends[0]));
  EXPECT_EQ(errno, EBADF);
  ::close(readWrite);
  errno = 0;
  // The number is now closed, which gives the same EBADF as a descriptor open only for reading.
  EXPECT_FALSE(openForWriting(readWrite));
  EXPECT_EQ(errno, EBADF);
  ::close(ends[0]);
  ::close(ends[1]);
}

TEST(ReadWhole, TakesUpToItsBoundAndNoMore) {
  const struct {
    size_t written;
    // A content of exactly the limit is still read; one byte more, 11 against 10, is too long, and
    // so is 1 against 0.
    size_t limit;
    WholeRead result;
  } cases[] = {
      {0, 0, WholeRead::kRead},
      {10, 10, WholeRead::kRead},
      {11, 10, WholeRead::kTooLong},
      {1, 0, WholeRead::kTooLong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string bytes(c.written, 'x');
    // Written before anything reads, which works because these few bytes fit in the pipe's buffer.
    // Closing the write end afterwards gives the reader its end of file.
    ASSERT_TRUE(writeWhole(ends[1], bytes.data(), bytes.size()));
    ::close(ends[1]);
    // Filled beforehand to show that a read replaces the content and does not append to it.
    std::string content = "left from before";
    EXPECT_EQ(readWhole(ends[0], c.limit, content), c.result);
    if (c.result == WholeRead::kRead) {
      EXPECT_EQ(content, bytes);
    }
    ::close(ends[0]);
  }
}

TEST(WriteWhole, AClosedReaderIsAFailureWithItsReason) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ::close(ends[0]);
  // The pipe's signal would end the test; the failure is what is looked at.
  const sighandler_t before = ::signal(SIGPIPE, SIG_IGN);
  errno = 0;
  EXPECT_FALSE(writeWhole(ends[1], "x", 1));
  EXPECT_EQ(errno, EPIPE);
  ::signal(SIGPIPE, before);
  ::close(ends[1]);
}

}  // namespace
}  // namespace kesto::platform
