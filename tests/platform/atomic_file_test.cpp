/*
 * Replaces files on disk through AtomicFile and writeFileAtomically, then checks what is left. The
 * content goes to a temporary in the same folder, and commit puts that in the file's place, so the
 * tests look at both the file's content and the number of names in the folder. Some cases run in a
 * forked child that gets a signal; others install a table of system calls in which one named call
 * fails. Each test starts from its own temporary root.
 */
#include "platform/atomic_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "platform/replace_calls.h"
#include "tests/platform/child_process.h"
#include "tests/platform/file_content.h"
#include "tests/support/temp_root.h"

namespace kesto::platform {
namespace {

// Uses lstat, so a symbolic link is reported as a link and not as what it points to. A missing
// path gives 0, for which S_ISREG, S_ISDIR and S_ISLNK are all false.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Names in the folder, to show that no temporary file is left behind.
size_t entriesIn(const std::string& dir) {
  size_t count = 0;
  DIR* d = ::opendir(dir.c_str());
  // A folder that cannot be opened counts as 0, so the checks for exactly one entry fail on it.
  if (d == nullptr) return 0;
  while (const dirent* e = ::readdir(d)) {
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++count;
  }
  ::closedir(d);
  return count;
}

class AtomicFileTest : public ::testing::Test {
 protected:
  // Must stay declared before path, whose initializer calls root.file(): members are built in the
  // order of their declaration.
  test::TempRoot root;
  std::string path = root.file("file");
};

TEST_F(AtomicFileTest, ACommitReplacesTheContentWhole) {
  for (const bool durable : {false, true}) {
    // The old content is the longer one, so that new bytes laid over it in place would leave a
    // visible tail after "new".
    ASSERT_TRUE(test::writeFile(path, "old content, longer than the new"));
    ASSERT_TRUE(writeFileAtomically(path, "new", 3, 0600, durable));
    EXPECT_EQ(test::readFile(path), "new");
    EXPECT_EQ(entriesIn(root.path()), 1u);
  }
}

TEST_F(AtomicFileTest, WithoutACommitTheOldContentStaysAndNoTemporaryFileIsLeft) {
  ASSERT_TRUE(test::writeFile(path, "old"));
  {
    AtomicFile file(path, 0600, true);
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(file.write("half of the new", 15));
    // Read while the new bytes are written but not committed: the old file must still be whole at
    // this point. The closing brace then destroys the AtomicFile, which has to remove its
    // temporary.
    EXPECT_EQ(test::readFile(path), "old");
  }
  EXPECT_EQ(test::readFile(path), "old");
  EXPECT_EQ(entriesIn(root.path()), 1u);
}

TEST_F(AtomicFileTest, ANewFileGetsTheModeAndAnOldOneKeepsItsOwn) {
  // A fixed umask makes the result independent of the caller's. 022 takes no bit from 0640, so a
  // new file must show exactly 0640.
  const mode_t old = ::umask(022);
  EXPECT_TRUE(writeFileAtomically(path, "x", 1, 0640, false));
  EXPECT_EQ(modeOf(path) & 07777, 0640u);
  // 0604 differs from the 0600 passed to the next write, so finding 0604 afterwards proves the old
  // file's mode was carried over.
  ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
  EXPECT_TRUE(writeFileAtomically(path, "y", 1, 0600, false));
  EXPECT_EQ(modeOf(path) & 07777, 0604u);
  ::umask(old);
}

TEST_F(AtomicFileTest, FailuresAreReportedWithTheirError) {
  AtomicFile missingFolder(root.file("no/such/folder/file"), 0600, false);
  EXPECT_FALSE(missingFolder.open());
  EXPECT_EQ(missingFolder.error(), ENOENT);
  // Writing and committing after a failed open must fail too, and must not disturb the first
  // error: cause() below still describes ENOENT.
  EXPECT_FALSE(missingFolder.write("x", 1));
  EXPECT_FALSE(missingFolder.commit());
  EXPECT_EQ(missingFolder.cause(), "No such file or directory");
  // A folder in the file's place is refused before anything is made.
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  AtomicFile overFolder(path, 0600, false);
  EXPECT_FALSE(overFolder.open());
  EXPECT_EQ(overFolder.error(), EISDIR);
  EXPECT_EQ(overFolder.cause(), "is a directory");
  EXPECT_FALSE(overFolder.commit());
  EXPECT_TRUE(S_ISDIR(modeOf(path)));
  // The one entry is the folder itself, so the refused open left no temporary beside it.
  EXPECT_EQ(entriesIn(root.path()), 1u);
}

// The child's end: the signal that ended it, or -1.
int signalOfChild(pid_t pid) {
  // A child that exits normally also yields -1. No signal has that number, so the comparison in
  // the test below fails for a child that survived.
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

TEST_F(AtomicFileTest, ASignalThatEndsTheProcessMidWriteTakesTheTemporaryFileWithIt) {
  ASSERT_TRUE(test::writeFile(path, "old"));
  // Death by a signal runs no destructors, so the temporary has to be removed on the way out by
  // other means. The child must still die of that same signal, which its parent sees in the wait
  // status.
  for (const int signal : {SIGHUP, SIGINT, SIGTERM, SIGXFSZ}) {
    const pid_t pid = test::startChild([&] {
      AtomicFile file(path, 0600, false);
      // The answers 1 (setup failed) and 2 (the signal did not end the process) both come out of
      // signalOfChild as -1.
      if (!file.open() || !file.write("new", 3)) return 1;
      if (signal == SIGXFSZ) {
        // A file size limit reached mid-write, as the system raises it.
        const rlimit limit{3, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Three bytes are written already and the soft limit is 3, so the next byte would pass it
        // and the system raises SIGXFSZ. The limit was set in the child and ends with it.
        file.write("more", 4);
      } else {
        ::raise(signal);
      }
      return 2;
    });
    EXPECT_EQ(signalOfChild(pid), signal);
    EXPECT_EQ(test::readFile(path), "old");
    EXPECT_EQ(entriesIn(root.path()), 1u) << "signal " << signal;
  }
}

// Set by the handler in the child's own copy of memory; the parent's stays 0.
sig_atomic_t interrupted = 0;

TEST_F(AtomicFileTest, ASignalTheProgramHandlesLeavesTheWriteToFinish) {
  const int status = test::runInChild([&] {
    // Installed before the file is opened, so that AtomicFile meets a signal the program already
    // handles.
    std::signal(SIGINT, [](int) { interrupted = 1; });
    AtomicFile file(path, 0600, false);
    if (!file.open() || !file.write("new", 3)) return 1;
    ::raise(SIGINT);
    // Exit status 0 needs both: the program's handler ran, and the commit after it still
    // succeeded.
    return interrupted == 1 && file.commit() ? 0 : 2;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(test::readFile(path), "new");
  EXPECT_EQ(entriesIn(root.path()), 1u);
}

TEST_F(AtomicFileTest, AStaleTemporaryOfAProcessNowGoneIsRemoved) {
  const pid_t gone = test::startChild([] { return 0; });
  // The child must be waited for first: until then it remains as a zombie and its process id is
  // still taken.
  ASSERT_EQ(test::waitChild(gone), 0);
  const std::string number = std::to_string(gone);
  // The form of a temporary's name: the prefix, the process id, a dash and six letters or digits.
  const std::string stale = root.file(".kesto-tmp-" + number + "-AbC123");
  // Kept: one of a process that runs (init), and names that are no temporary of ours,
  // among them the user's own copies that merely look like a temporary.
  const std::string running = root.file(".kesto-tmp-1-AbC123");
  // Near misses of that form: a letter before the number, seven characters at the end instead of
  // six, a dot among the six, and no leading dot. The last two are built on the file's own name.
  const std::string others[] = {root.file(".kesto-tmp-x" + number + "-AbC123"),
                                root.file(".kesto-tmp-" + number + "-AbC1234"),
                                root.file(".kesto-tmp-" + number + "-AbC.23"),
                                root.file("kesto-tmp-" + number + "-AbC123"),
                                path + ".tmp." + number + ".AbC123",
                                path + ".tmp.20241224.before"};
  for (const std::string& name : {stale, running}) ASSERT_TRUE(test::writeFile(name, "t"));
  for (const std::string& name : others) ASSERT_TRUE(test::writeFile(name, "t"));
  // An ordinary replacement is all it takes to clear the stale temporary; no separate cleanup is
  // called.
  EXPECT_TRUE(writeFileAtomically(path, "new", 3, 0600, false));
  EXPECT_NE(::access(stale.c_str(), F_OK), 0);
  EXPECT_EQ(::access(running.c_str(), F_OK), 0);
  for (const std::string& name : others) EXPECT_EQ(::access(name.c_str(), F_OK), 0) << name;
}

// The temporary beside a file whose name has the most bytes the system allows.
TEST_F(AtomicFileTest, AFileWithTheLongestNameIsReplacedThroughAShortTemporary) {
  // With a NAME_MAX of 255 this is 251 letters and ".hex". A temporary named by adding anything to
  // the file's own name would be too long to create.
  const std::string longest = root.file(std::string(NAME_MAX - 4, 'n') + ".hex");
  ASSERT_TRUE(test::writeFile(longest, "old"));
  AtomicFile file(longest, 0600, true);
  ASSERT_TRUE(file.open()) << file.cause();
  ASSERT_TRUE(file.write("new", 3));
  size_t temporaryLength = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root.path())) {
    // Before the commit the folder holds the old file and the temporary, so the other entry is the
    // temporary. If there were none, the length would stay 0 and the next check would fail.
    if (entry.path() != longest) temporaryLength = entry.path().filename().string().size();
  }
  EXPECT_GT(temporaryLength, 0u);
  // The form used above fits: 11 characters of prefix, a process id of 7 digits, a dash and 6
  // characters make 25.
  EXPECT_LE(temporaryLength, 32u);
  ASSERT_TRUE(file.commit()) << file.cause();
  EXPECT_EQ(test::readFile(longest), "new");
  EXPECT_EQ(entriesIn(root.path()), 1u);
}

// One system call of the replace fails, as a full disk or a failing device makes it.
struct FailedCall {
  // Has to match one of the names that failingCalls passes to fails(); with any other spelling
  // nothing would fail.
  const char* call;
  int error;
};

// Kept at namespace scope because the table below is made of lambdas without captures, which have
// no other way to reach the current case.
int failingError = 0;
const char* failingCall = "";

// Sets errno only for the chosen call, as the real call would on failure, and leaves it alone
// otherwise.
bool fails(const char* call) {
  if (std::strcmp(call, failingCall) != 0) return false;
  errno = failingError;
  return true;
}

// Calls that are not chosen go through to the system, so the steps before the failing one really
// happen and leave something to clean up.
const ReplaceCalls failingCalls{
    [](char* pattern, int flags) {
      return fails("makeTemporary") ? -1 : systemReplaceCalls().makeTemporary(pattern, flags);
    },
    [](int fd, const void* data, size_t size) {
      return fails("write") ? ssize_t{-1} : systemReplaceCalls().write(fd, data, size);
    },
    [](int fd) { return fails("fsync") ? -1 : systemReplaceCalls().fsync(fd); },
    // A close that fails has closed the descriptor all the same.
    [](int fd) {
      const int closed = systemReplaceCalls().close(fd);
      // Asked after the real close, so that the close cannot overwrite the errno set here.
      return fails("close") ? -1 : closed;
    },
    [](const char* from, const char* to, unsigned flags) {
      return fails("rename") ? -1 : systemReplaceCalls().rename(from, to, flags);
    },
};

class AtomicFileCallTest : public AtomicFileTest, public ::testing::WithParamInterface<FailedCall> {
 protected:
  // The case is chosen before the table is installed, so no call through it sees the previous
  // case's values.
  void SetUp() override {
    failingCall = GetParam().call;
    failingError = GetParam().error;
    installReplaceCalls(&failingCalls);
  }
  void TearDown() override { installReplaceCalls(nullptr); }
};

// Without the sync before the rename a power cut could leave an empty file under the
// new name; each failing step must stop the commit and leave the old file.
TEST_P(AtomicFileCallTest, AFailedStepLeavesTheOldFileAndNoTemporary) {
  ASSERT_TRUE(test::writeFile(path, "old"));
  {
    // Durable, since the case of a failing fsync needs the file to be synced at all.
    AtomicFile file(path, 0600, true);
    // The chain stops at the first step that reports failure, whichever of the three the failing
    // call belongs to.
    const bool committed = file.open() && file.write("new", 3) && file.commit();
    EXPECT_FALSE(committed);
    // The error must be that of the failed call, not one left by the cleanup that follows it.
    EXPECT_EQ(file.error(), GetParam().error);
    EXPECT_EQ(file.cause(), std::strerror(GetParam().error));
  }
  EXPECT_EQ(test::readFile(path), "old");
  EXPECT_EQ(entriesIn(root.path()), 1u);
}

// The call's name becomes the end of the test's name, which may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Calls, AtomicFileCallTest,
                         ::testing::Values(FailedCall{"makeTemporary", EACCES},
                                           FailedCall{"write", ENOSPC}, FailedCall{"fsync", EIO},
                                           FailedCall{"close", EDQUOT},
                                           FailedCall{"rename", EXDEV}),
                         [](const auto& info) { return std::string(info.param.call); });

TEST_F(AtomicFileTest, FollowingALinkReplacesTheFileItPointsToAndKeepsTheLink) {
  ASSERT_EQ(::mkdir(root.file("elsewhere").c_str(), 0700), 0);
  const std::string target = root.file("elsewhere/target");
  ASSERT_TRUE(test::writeFile(target, "old"));
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  const std::string middle = root.file("middle");
  // Two links in a row: path leads to middle, and middle to elsewhere/target. Both are relative,
  // so each is resolved from the folder it lies in.
  ASSERT_EQ(::symlink("elsewhere/target", middle.c_str()), 0);
  ASSERT_EQ(::symlink("middle", path.c_str()), 0);
  AtomicFile file(path, 0600, false, Links::kFollow);
  ASSERT_TRUE(file.open());
  // Compared in canonical form, because the temporary root may itself be reached through a link.
  EXPECT_EQ(file.target(), std::filesystem::canonical(target).string());
  ASSERT_TRUE(file.write("new", 3) && file.commit());
  EXPECT_TRUE(S_ISLNK(modeOf(path)));
  EXPECT_TRUE(S_ISLNK(modeOf(middle)));
  EXPECT_EQ(test::readFile(target), "new");
  // The mode of the file at the end of the links is kept, not the 0600 asked for.
  EXPECT_EQ(modeOf(target) & 07777, 0640u);
  EXPECT_EQ(entriesIn(root.file("elsewhere")), 1u);
}

TEST_F(AtomicFileTest, FollowingALinkThatPointsNowhereIsRefused) {
  ASSERT_EQ(::symlink("absent", path.c_str()), 0);
  AtomicFile file(path, 0600, false, Links::kFollow);
  EXPECT_FALSE(file.open());
  EXPECT_EQ(file.error(), ENOENT);
  // The error is plain ENOENT, but the cause names the link, which tells this case from a missing
  // folder.
  EXPECT_EQ(file.cause(), "is a symbolic link that points nowhere");
  EXPECT_TRUE(S_ISLNK(modeOf(path)));
  EXPECT_EQ(entriesIn(root.path()), 1u);
}

// Giving a file away takes root; as another user the test has nothing to look at.
TEST_F(AtomicFileTest, AReplacedFileKeepsItsOwnerWhereTheProcessMayGiveIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
  ASSERT_TRUE(test::writeFile(path, "old"));
  // Numeric ids need no matching account, and two different ones show up a swap of user and group.
  ASSERT_EQ(::chown(path.c_str(), 4870, 4871), 0);
  EXPECT_TRUE(writeFileAtomically(path, "new", 3, 0600, false));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4870u);
  EXPECT_EQ(st.st_gid, 4871u);
}

TEST_F(AtomicFileTest, ALinkInThePlaceOfTheFileIsReplacedNotFollowed) {
  const std::string target = root.file("target");
  ASSERT_TRUE(test::writeFile(target, "keep me"));
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
  EXPECT_TRUE(writeFileAtomically(path, "new", 3, 0600, false));
  // modeOf does not follow links, so a regular file here means that the link itself was replaced.
  EXPECT_TRUE(S_ISREG(modeOf(path)));
  EXPECT_EQ(test::readFile(path), "new");
  EXPECT_EQ(test::readFile(target), "keep me");
}

}  // namespace
}  // namespace kesto::platform
