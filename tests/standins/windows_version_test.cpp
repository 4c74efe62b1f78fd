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
  std::vector<platform::PlacePassed> passed;
  std::string offered;
  const std::string system = systemDirectory(
      [&](const std::string& folder, std::string&) {
        offered = folder;
        return true;
      },
      passed);
  EXPECT_EQ(system, root.file("system"));
  EXPECT_EQ(offered, root.file("system"));
  EXPECT_TRUE(passed.empty());
  struct stat st {};
  ASSERT_EQ(::lstat(root.file("system").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST(WindowsVersionTest, AFolderTheCallerRefusesIsNamedWithItsCause) {
  test::TempRoot root;
  std::vector<platform::PlacePassed> passed;
  const std::string system = systemDirectory(
      [](const std::string&, std::string& cause) {
        cause = "no room";
        return false;
      },
      passed);
  EXPECT_EQ(system, "");
  ASSERT_EQ(passed.size(), 1u) << "KESTO_ROOT names the one place";
  EXPECT_EQ(passed[0].path, root.file("system"));
  EXPECT_EQ(passed[0].cause, "no room");
}

}  // namespace
}  // namespace kesto::standins
