#include "platform/atomic_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tests/platform/file_content.h"
#include "tests/support/temp_root.h"

namespace kesto::platform {
namespace {

mode_t modeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Names in the folder, to show that no temporary file is left behind.
size_t entriesIn(const std::string& dir) {
  size_t count = 0;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return 0;
  while (const dirent* e = ::readdir(d)) {
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++count;
  }
  ::closedir(d);
  return count;
}

class AtomicFileTest : public ::testing::Test {
 protected:
  test::TempRoot root;
  std::string path = root.file("file");
};

TEST_F(AtomicFileTest, ACommitReplacesTheContentWhole) {
  for (const bool durable : {false, true}) {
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
    EXPECT_EQ(test::readFile(path), "old");
  }
  EXPECT_EQ(test::readFile(path), "old");
  EXPECT_EQ(entriesIn(root.path()), 1u);
}

TEST_F(AtomicFileTest, ANewFileGetsTheModeAndAnOldOneKeepsItsOwn) {
  const mode_t old = ::umask(022);
  EXPECT_TRUE(writeFileAtomically(path, "x", 1, 0640, false));
  EXPECT_EQ(modeOf(path) & 07777, 0640u);
  ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
  EXPECT_TRUE(writeFileAtomically(path, "y", 1, 0600, false));
  EXPECT_EQ(modeOf(path) & 07777, 0604u);
  ::umask(old);
}

TEST_F(AtomicFileTest, FailuresAreReportedWithTheirError) {
  AtomicFile missingFolder(root.file("no/such/folder/file"), 0600, false);
  EXPECT_FALSE(missingFolder.open());
  EXPECT_EQ(missingFolder.error(), ENOENT);
  EXPECT_FALSE(missingFolder.write("x", 1));
  EXPECT_FALSE(missingFolder.commit());
  // A folder in the file's place cannot be renamed over.
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  AtomicFile overFolder(path, 0600, false);
  ASSERT_TRUE(overFolder.open());
  ASSERT_TRUE(overFolder.write("x", 1));
  EXPECT_FALSE(overFolder.commit());
  EXPECT_NE(overFolder.error(), 0);
}

TEST_F(AtomicFileTest, ALinkInThePlaceOfTheFileIsReplacedNotFollowed) {
  const std::string target = root.file("target");
  ASSERT_TRUE(test::writeFile(target, "keep me"));
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
  EXPECT_TRUE(writeFileAtomically(path, "new", 3, 0600, false));
  EXPECT_TRUE(S_ISREG(modeOf(path)));
  EXPECT_EQ(test::readFile(path), "new");
  EXPECT_EQ(test::readFile(target), "keep me");
}

}  // namespace
}  // namespace kesto::platform
