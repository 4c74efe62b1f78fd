// The serial number file: what it holds, the numbers it hands out and takes back, and
// that processes and threads sharing it never get the same number.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kesto/run/serial_file.h"
#include "platform/replace_calls.h"
#include "tests/platform/child_process.h"
#include "tests/support/temp_root.h"

namespace kesto::test {
namespace {

using run::SerialNumbers;

std::string contentOf(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

TEST(SerialNumbersText, IsReadWithItsReturnedNumbers) {
  const struct {
    const char* text;
    bool valid;
    uint64_t next;
    std::set<uint64_t> returned;
  } cases[] = {
      {"1000\n", true, 1000, {}},
      {"1000", true, 1000, {}},
      {"  1000 \r\n\n1003\n\t1001\n", true, 1000, {1001, 1003}},
      {"\n\n7\n", true, 7, {}},
      {"0\n", true, 0, {}},
      {"18446744073709551615\n", true, std::numeric_limits<uint64_t>::max(), {}},
      {"", false, 0, {}},
      {"\n  \n", false, 0, {}},
      {"abc\n", false, 0, {}},
      {"10 20\n", false, 0, {}},
      {"-5\n", false, 0, {}},
      {"+5\n", false, 0, {}},
      {"0x10\n", false, 0, {}},
      {"1000\nx\n", false, 0, {}},
      {"18446744073709551616\n", false, 0, {}},
  };
  for (const auto& c : cases) {
    const std::optional<SerialNumbers> numbers = run::parseSerialNumbers(c.text);
    ASSERT_EQ(numbers.has_value(), c.valid) << c.text;
    if (!numbers) continue;
    EXPECT_EQ(numbers->next, c.next) << c.text;
    EXPECT_EQ(numbers->returned, c.returned) << c.text;
  }
  EXPECT_EQ(run::serialNumbersText({1000, {1003, 1001}}), "1000\n1001\n1003\n");
}

class SerialFile : public ::testing::Test {
 protected:
  std::string file(const std::string& text) {
    write(path, text);
    return path;
  }
  uint64_t take() {
    std::string cause;
    const std::optional<uint64_t> number = run::takeSerialNumber(path, cause);
    EXPECT_TRUE(number) << cause;
    return number.value_or(0);
  }
  void giveBack(uint64_t number) {
    std::string cause;
    EXPECT_TRUE(run::giveBackSerialNumber(path, number, cause)) << cause;
  }

  TempRoot root;
  const std::string path = root.file("serial.txt");
};

TEST_F(SerialFile, NumbersGivenBackAreHandedOutFirstAndTheLastOnesLowerTheNext) {
  file("1000\n");
  EXPECT_EQ(take(), 1000u);
  EXPECT_EQ(take(), 1001u);
  EXPECT_EQ(take(), 1002u);
  EXPECT_EQ(take(), 1003u);
  EXPECT_EQ(contentOf(path), "1004\n");
  giveBack(1001);
  giveBack(1000);
  EXPECT_EQ(contentOf(path), "1004\n1000\n1001\n");
  EXPECT_EQ(take(), 1000u);
  EXPECT_EQ(contentOf(path), "1004\n1001\n");
  // The last one handed out lowers the next, and those just below it follow.
  giveBack(1002);
  EXPECT_EQ(contentOf(path), "1004\n1001\n1002\n");
  giveBack(1003);
  EXPECT_EQ(contentOf(path), "1001\n");
  // One the file would hand out anyway is not kept twice.
  giveBack(1005);
  EXPECT_EQ(contentOf(path), "1001\n");
  EXPECT_EQ(take(), 1001u);
  EXPECT_EQ(take(), 1002u);
}

// A number given back that the file would hand out next anyway keeps nothing: the next
// two boards still get two numbers.
TEST_F(SerialFile, ANumberEqualToTheNextIsNotKeptTwice) {
  file("1000\n");
  giveBack(1000);
  EXPECT_EQ(contentOf(path), "1000\n");
  const uint64_t first = take();
  EXPECT_EQ(first, 1000u);
  EXPECT_NE(take(), first);
  EXPECT_EQ(contentOf(path), "1002\n");
}

// A take whose new file cannot be synced to the disk (an I/O error) hands out nothing and
// leaves the file as it was.
TEST_F(SerialFile, ATakeThatCannotBeSyncedFailsAndKeepsTheFile) {
  static const platform::ReplaceCalls failingSync{
      platform::systemReplaceCalls().makeTemporary, platform::systemReplaceCalls().write,
      [](int) {
        errno = EIO;
        return -1;
      },
      platform::systemReplaceCalls().close, platform::systemReplaceCalls().rename};
  file("1000\n999\n");
  platform::installReplaceCalls(&failingSync);
  std::string cause;
  const std::optional<uint64_t> taken = run::takeSerialNumber(path, cause);
  platform::installReplaceCalls(nullptr);
  EXPECT_FALSE(taken.has_value());
  EXPECT_NE(cause.find(std::strerror(EIO)), std::string::npos) << cause;
  EXPECT_EQ(contentOf(path), "1000\n999\n");
  EXPECT_EQ(take(), 999u);
}

TEST_F(SerialFile, PeekingChangesNothing) {
  file("1000\n999\n");
  std::string cause;
  EXPECT_EQ(run::peekSerialNumber(path, cause), std::optional<uint64_t>(999));
  EXPECT_EQ(contentOf(path), "1000\n999\n");
}

TEST_F(SerialFile, AFileThatCannotBeUsedIsToldAndLeftAsItIs) {
  const std::string fifo = root.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    const char* content;  // null: no file is written
    const char* cause;
  } cases[] = {
      {path, "next: 1000\n",
       "it does not hold the next number (one decimal number on its first line)"},
      {path, "", "it does not hold the next number (one decimal number on its first line)"},
      // A number at or above the next would come twice: given back, then as the next.
      {path, "1000\n1001\n",
       "its number 1001 on a later line is not below the next number 1000 on its first line, "
       "so it would be handed out twice"},
      {path, "1000\n999\n1000\n",
       "its number 1000 on a later line is not below the next number 1000 on its first line, "
       "so it would be handed out twice"},
      {root.file("missing.txt"), nullptr, "No such file or directory"},
      {fifo, nullptr, "is a FIFO"},
      {root.path(), nullptr, "is a directory"},
  };
  for (const auto& c : cases) {
    if (c.content != nullptr) write(c.path, c.content);
    std::string cause;
    EXPECT_FALSE(run::takeSerialNumber(c.path, cause)) << c.path;
    EXPECT_EQ(cause, c.cause) << c.path;
    EXPECT_FALSE(run::peekSerialNumber(c.path, cause)) << c.path;
    EXPECT_FALSE(run::giveBackSerialNumber(c.path, 5, cause)) << c.path;
    if (c.content != nullptr) {
      EXPECT_EQ(contentOf(c.path), c.content);
    }
  }
  EXPECT_NE(::access(root.file("missing.txt").c_str(), F_OK), 0);
}

TEST_F(SerialFile, UsedUpNumbersAreRefused) {
  file("18446744073709551615\n");
  std::string cause;
  EXPECT_FALSE(run::takeSerialNumber(path, cause));
  EXPECT_EQ(cause, "its numbers are used up");
  EXPECT_EQ(contentOf(path), "18446744073709551615\n");
}

TEST_F(SerialFile, ALinkKeepsPointingAtTheFileItAdvances) {
  const std::string target = root.file("numbers.txt");
  write(target, "42\n");
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
  EXPECT_EQ(take(), 42u);
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(contentOf(target), "43\n");
}

TEST_F(SerialFile, ProcessesAndThreadsSharingItNeverGetTheSameNumber) {
  file("1\n");
  constexpr int kProcesses = 4;
  constexpr int kThreads = 2;
  constexpr int kTakes = 25;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(startChild([&, p] {
      std::vector<std::thread> threads;
      std::atomic<bool> failed{false};
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
          std::ofstream out(root.file("taken-" + std::to_string(p) + "-" + std::to_string(t)));
          for (int i = 0; i < kTakes; ++i) {
            std::string cause;
            const std::optional<uint64_t> number = run::takeSerialNumber(path, cause);
            if (!number) failed = true;
            // Every third number is given back, as a board that failed does.
            if (number && i % 3 == 2 && !run::giveBackSerialNumber(path, *number, cause)) {
              failed = true;
            }
            if (number && i % 3 != 2) out << *number << "\n";
          }
        });
      }
      for (std::thread& thread : threads) thread.join();
      return failed ? 1 : 0;
    }));
  }
  for (const pid_t child : children) EXPECT_EQ(waitChild(child), 0);
  std::multiset<uint64_t> kept;
  for (int p = 0; p < kProcesses; ++p) {
    for (int t = 0; t < kThreads; ++t) {
      std::ifstream in(root.file("taken-" + std::to_string(p) + "-" + std::to_string(t)));
      for (uint64_t number = 0; in >> number;) kept.insert(number);
    }
  }
  const std::set<uint64_t> distinct(kept.begin(), kept.end());
  EXPECT_EQ(distinct.size(), kept.size());
  // Every number kept and every one still in the file, with no gap between them.
  const std::optional<SerialNumbers> left = run::parseSerialNumbers(contentOf(path));
  ASSERT_TRUE(left);
  std::set<uint64_t> all = distinct;
  all.insert(left->returned.begin(), left->returned.end());
  EXPECT_EQ(all.size(), distinct.size() + left->returned.size());
  EXPECT_EQ(all.size(), left->next - 1);
  EXPECT_EQ(*all.rbegin(), left->next - 1);
}

}  // namespace
}  // namespace kesto::test
