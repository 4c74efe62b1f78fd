#include "platform/stores.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tests/platform/file_content.h"
#include "tests/platform/scoped_env.h"
#include "tests/support/temp_root.h"

namespace kesto::platform {
namespace {

// A user id that is not ours, for the cases that need root to set up.
constexpr uid_t kOtherUser = 65534;

mode_t modeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

class StoresTest : public ::testing::Test {
 protected:
  test::TempRoot root;
};

struct StoreCase {
  Store store;
  const char* name;
};

const StoreCase kStores[] = {
    {Store::kAtoms, "atoms"}, {Store::kRegistry, "registry"}, {Store::kSystem, "system"},
    {Store::kSpool, "spool"}};

TEST_F(StoresTest, StoresLieUnderKestoRoot) {
  for (const StoreCase& c : kStores) EXPECT_EQ(storePath(c.store), root.file(c.name)) << c.name;
  EXPECT_TRUE(S_ISDIR(modeOf(root.file("system"))));
  EXPECT_EQ(modeOf(root.file("system")) & 07777, 0700u);
}

TEST_F(StoresTest, AMissingKestoRootIsMadePrivateWithItsParents) {
  const std::string deep = root.file("a/b/c");
  test::ScopedEnv env("KESTO_ROOT", (deep + "/").c_str());
  EXPECT_EQ(storePath(Store::kRegistry), deep + "/registry");
  for (const std::string& dir : {root.file("a"), root.file("a/b"), deep}) {
    EXPECT_TRUE(S_ISDIR(modeOf(dir))) << dir;
    EXPECT_EQ(modeOf(dir) & 07777, 0700u) << dir;
  }
}

TEST_F(StoresTest, NewFoldersAre0700WhateverTheUmask) {
  const mode_t old = ::umask(0277);
  test::ScopedEnv env("KESTO_ROOT", root.file("strict").c_str());
  const std::string path = storePath(Store::kSystem);
  ::umask(old);
  EXPECT_EQ(path, root.file("strict/system"));
  EXPECT_EQ(modeOf(root.file("strict")) & 07777, 0700u);
  EXPECT_EQ(modeOf(root.file("strict/system")) & 07777, 0700u);
}

struct XdgCase {
  Store store;
  const char* variable;
  const char* homeFallback;  // under $HOME when the variable is unset or relative
  const char* name;
};

const XdgCase kXdg[] = {
    {Store::kRegistry, "XDG_CONFIG_HOME", "/.config", "registry"},
    {Store::kSystem, "XDG_DATA_HOME", "/.local/share", "system"},
    {Store::kSpool, "XDG_STATE_HOME", "/.local/state", "spool"},
};

TEST_F(StoresTest, WithoutKestoRootStoresLieInTheXdgPlaces) {
  test::ScopedEnv noRoot("KESTO_ROOT", nullptr);
  test::ScopedEnv home("HOME", root.file("home").c_str());
  ASSERT_EQ(::mkdir(root.file("home").c_str(), 0700), 0);
  for (const XdgCase& c : kXdg) {
    {
      test::ScopedEnv xdg(c.variable, root.file("xdg").c_str());
      EXPECT_EQ(storePath(c.store), root.file("xdg/kesto/") + c.name) << c.variable;
    }
    for (const char* ignored : {static_cast<const char*>(nullptr), "relative/path", ""}) {
      test::ScopedEnv xdg(c.variable, ignored);
      EXPECT_EQ(storePath(c.store), root.file("home") + c.homeFallback + "/kesto/" + c.name)
          << c.variable << "=" << (ignored != nullptr ? ignored : "(unset)");
    }
  }
  EXPECT_EQ(modeOf(root.file("home/.config/kesto")) & 07777, 0700u);
}

TEST_F(StoresTest, AtomsLieInTheRuntimeFolderElseInTmp) {
  test::ScopedEnv noRoot("KESTO_ROOT", nullptr);
  {
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", root.path().c_str());
    EXPECT_EQ(storePath(Store::kAtoms), root.file("kesto/atoms"));
  }
  const std::string tmp = "/tmp/kesto-" + std::to_string(::getuid()) + "/atoms";
  for (const char* ignored : {static_cast<const char*>(nullptr), "relative"}) {
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", ignored);
    EXPECT_EQ(storePath(Store::kAtoms), tmp);
  }
}

TEST_F(StoresTest, ALinkInPlaceOfAStoreFolderIsRefused) {
  const std::string elsewhere = root.file("elsewhere");
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
  {
    ASSERT_EQ(::symlink(elsewhere.c_str(), root.file("linked").c_str()), 0);
    test::ScopedEnv env("KESTO_ROOT", root.file("linked").c_str());
    for (const StoreCase& c : kStores) EXPECT_EQ(storePath(c.store), "") << c.name;
  }
  ASSERT_EQ(::symlink(elsewhere.c_str(), root.file("system").c_str()), 0);
  EXPECT_EQ(storePath(Store::kSystem), "");
  EXPECT_EQ(::rmdir(elsewhere.c_str()), 0) << "nothing was made behind the link";
}

TEST_F(StoresTest, AFileInPlaceOfAStoreFolderIsRefused) {
  ASSERT_TRUE(test::writeFile(root.file("system"), "a file"));
  EXPECT_EQ(storePath(Store::kSystem), "");
  EXPECT_EQ(test::readFile(root.file("system")), "a file");
}

TEST_F(StoresTest, AFolderMadeThroughALinkOfTheUsersOwnIsAccepted) {
  // A ~/.config kept elsewhere by the user: the link is followed to make the store folder.
  ASSERT_EQ(::mkdir(root.file("dotfiles").c_str(), 0700), 0);
  ASSERT_EQ(::symlink(root.file("dotfiles").c_str(), root.file("config").c_str()), 0);
  test::ScopedEnv env("KESTO_ROOT", root.file("config/kesto").c_str());
  EXPECT_EQ(storePath(Store::kRegistry), root.file("config/kesto/registry"));
  EXPECT_TRUE(S_ISDIR(modeOf(root.file("dotfiles/kesto"))));
}

// Cases with another user's folders or links; only root can set them up.
class ForeignOwnerTest : public StoresTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make another user's files";
  }
};

TEST_F(ForeignOwnerTest, AStoreFolderOfAnotherUserIsRefused) {
  ASSERT_EQ(::mkdir(root.file("theirs").c_str(), 0700), 0);
  ASSERT_EQ(::chown(root.file("theirs").c_str(), kOtherUser, kOtherUser), 0);
  test::ScopedEnv env("KESTO_ROOT", root.file("theirs").c_str());
  for (const StoreCase& c : kStores) EXPECT_EQ(storePath(c.store), "") << c.name;
}

TEST_F(ForeignOwnerTest, NoFolderIsMadeInsideAnotherUsersFolder) {
  ASSERT_EQ(::mkdir(root.file("theirs").c_str(), 0777), 0);
  ASSERT_EQ(::chown(root.file("theirs").c_str(), kOtherUser, kOtherUser), 0);
  test::ScopedEnv env("KESTO_ROOT", root.file("theirs/kesto").c_str());
  EXPECT_EQ(storePath(Store::kRegistry), "");
  EXPECT_EQ(errno, EPERM);
  EXPECT_EQ(modeOf(root.file("theirs/kesto")), 0u);
}

TEST_F(ForeignOwnerTest, ALinkPlantedByAnotherUserOnTheWayIsNotFollowed) {
  ASSERT_EQ(::mkdir(root.file("target").c_str(), 0700), 0);
  ASSERT_EQ(::symlink(root.file("target").c_str(), root.file("planted").c_str()), 0);
  ASSERT_EQ(::lchown(root.file("planted").c_str(), kOtherUser, kOtherUser), 0);
  test::ScopedEnv env("KESTO_ROOT", root.file("planted/kesto").c_str());
  EXPECT_EQ(storePath(Store::kRegistry), "");
  EXPECT_EQ(errno, EPERM);
  EXPECT_EQ(modeOf(root.file("target/kesto")), 0u);
}

}  // namespace
}  // namespace kesto::platform
