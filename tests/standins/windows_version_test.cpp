#include "standins/windows_version.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/temp_root.h"

namespace kesto::standins {
namespace {

constexpr uint32_t kWin95Bit = 0x80000000u;

TEST(WindowsVersionTest, TheFamilyIsNtUnlessATestAsksForTheOther) {
  EXPECT_EQ(getVersion() & kWin95Bit, 0u);
  setWindowsFamily(WindowsFamily::kWin95);
  EXPECT_NE(getVersion() & kWin95Bit, 0u);
  setWindowsFamily(WindowsFamily::kNt);
  EXPECT_EQ(getVersion() & kWin95Bit, 0u);
}

TEST(WindowsVersionTest, TheSystemDirectoryIsAPrivateFolderInTheSystemStore) {
  test::TempRoot root;
  EXPECT_EQ(systemDirectory(), root.file("system"));
  struct stat st {};
  ASSERT_EQ(::lstat(root.file("system").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

}  // namespace
}  // namespace kesto::standins
