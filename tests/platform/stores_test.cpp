#include "platform/stores.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/platform/file_content.h"
#include "tests/platform/scoped_env.h"
#include "tests/support/bound_by_permissions.h"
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

const StoreCase kStores[] = {{Store::kAtoms, "atoms"},
                             {Store::kRegistry, "registry"},
                             {Store::kSystem, "system"},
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

TEST_F(StoresTest, AtomsLieInTheRuntimeFolderElseInAPrivateTemporaryOne) {
  test::ScopedEnv noRoot("KESTO_ROOT", nullptr);
  test::ScopedEnv tmp("TMPDIR", root.path().c_str());
  {
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", root.path().c_str());
    EXPECT_EQ(storePath(Store::kAtoms), root.file("kesto/atoms"));
  }
  const std::string temporary = root.file("kesto-" + std::to_string(::geteuid()));
  for (const char* ignored : {static_cast<const char*>(nullptr), "relative"}) {
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", ignored);
    EXPECT_EQ(storePath(Store::kAtoms), temporary + "/atoms");
  }
  EXPECT_EQ(modeOf(temporary) & 07777, 0700u);
}

// The places of the system store, without KESTO_ROOT, in a home that may be missing or
// unusable; the runtime folder and TMPDIR lie in the test's folder.
class HomeTest : public StoresTest {
 protected:
  HomeTest() {
    for (const char* dir : {"home", "run", "tmp"}) ::mkdir(root.file(dir).c_str(), 0700);
  }
  std::string homeSystem() const { return root.file("home/.local/share/kesto/system"); }
  std::string runtimeSystem() const { return root.file("run/kesto/system"); }
  std::string temporarySystem() const {
    return root.file("tmp/kesto-" + std::to_string(::geteuid()) + "/system");
  }

  test::ScopedEnv noRoot{"KESTO_ROOT", nullptr};
  test::ScopedEnv noData{"XDG_DATA_HOME", nullptr};
  test::ScopedEnv noConfig{"XDG_CONFIG_HOME", nullptr};
  test::ScopedEnv noState{"XDG_STATE_HOME", nullptr};
  test::ScopedEnv tmp{"TMPDIR", root.file("tmp").c_str()};
};

enum class HomeKind { kUsable, kMissing, kBlocked /* a file where ~/.local must be */ };

struct FallbackCase {
  const char* name;
  HomeKind home;
  bool runtime;  // XDG_RUNTIME_DIR set
  int expected;  // 0 the home's place, 1 the runtime folder's, 2 the temporary folder's
};

const FallbackCase kFallbacks[] = {
    {"a usable home", HomeKind::kUsable, true, 0},
    {"a home where the folder cannot be made", HomeKind::kBlocked, true, 1},
    {"a missing home", HomeKind::kMissing, true, 1},
    {"a missing home and no runtime folder", HomeKind::kMissing, false, 2},
    {"a blocked home and no runtime folder", HomeKind::kBlocked, false, 2},
};

TEST_F(HomeTest, TheSystemFolderFallsBackToTheRuntimeFolderThenToATemporaryOne) {
  for (const FallbackCase& c : kFallbacks) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(root.file("home/.local"));
    std::filesystem::remove_all(root.file("run/kesto"));
    if (c.home == HomeKind::kBlocked) {
      ASSERT_TRUE(test::writeFile(root.file("home/.local"), ""));
    }
    const std::string home = c.home == HomeKind::kMissing ? root.file("gone") : root.file("home");
    test::ScopedEnv homeEnv("HOME", home.c_str());
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime ? root.file("run").c_str() : nullptr);
    const std::string expected[] = {homeSystem(), runtimeSystem(), temporarySystem()};
    EXPECT_EQ(storePath(Store::kSystem), expected[c.expected]);
    EXPECT_EQ(modeOf(expected[c.expected]) & 07777, 0700u);
    EXPECT_EQ(modeOf(root.file("gone")), 0u) << "a missing home stays missing";
  }
}

TEST_F(HomeTest, AMissingHomeIsNeverMade) {
  // Its parent would let it be made.
  test::ScopedEnv home("HOME", root.file("gone").c_str());
  EXPECT_EQ(storePath(Store::kRegistry), "");
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(storePath(Store::kSpool), "");
  EXPECT_EQ(storePath(Store::kSystem), temporarySystem());
  EXPECT_EQ(modeOf(root.file("gone")), 0u);
}

TEST_F(HomeTest, EveryPlacePassedOverIsNamedWithItsCauseInOrder) {
  test::ScopedEnv home("HOME", root.file("home").c_str());
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", root.file("run").c_str());
  std::vector<std::string> offered;
  std::vector<PlacePassed> passed;
  const std::string kept = keepStore(
      Store::kSystem,
      [&](const std::string& path, std::string& cause) {
        offered.push_back(path);
        cause = "refused " + std::to_string(offered.size());
        return false;
      },
      passed);
  EXPECT_EQ(kept, "");
  const std::vector<std::string> places = {homeSystem(), runtimeSystem(), temporarySystem()};
  EXPECT_EQ(offered, places);
  ASSERT_EQ(passed.size(), 3u);
  for (size_t i = 0; i < passed.size(); ++i) {
    EXPECT_EQ(passed[i].path, places[i]);
    EXPECT_EQ(passed[i].cause, "refused " + std::to_string(i + 1));
  }
}

TEST_F(HomeTest, APlaceThatCannotBeHadIsNamedWithTheSystemsCause) {
  test::ScopedEnv home("HOME", root.file("gone").c_str());
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  std::vector<PlacePassed> passed;
  const std::string kept = keepStore(
      Store::kSystem, [](const std::string&, std::string&) { return true; }, passed);
  EXPECT_EQ(kept, temporarySystem());
  ASSERT_EQ(passed.size(), 1u);
  EXPECT_EQ(passed[0].path, root.file("gone/.local/share/kesto/system"));
  EXPECT_EQ(passed[0].cause, "No such file or directory");
}

// As a user whom file permissions bind: a read-only home and a read-only runtime
// folder are passed over for the next place, while the registry, which has no other
// place, is still read from the read-only home.
TEST_F(HomeTest, AReadOnlyPlaceIsPassedOverForTheNext) {
  ASSERT_TRUE(std::filesystem::create_directories(root.file("home/.config/kesto")));
  ASSERT_TRUE(test::writeFile(root.file("home/.config/kesto/registry"), "settings"));
  ASSERT_TRUE(std::filesystem::create_directories(root.file("run/kesto")));
  test::ScopedEnv home("HOME", root.file("home").c_str());
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", root.file("run").c_str());
  const int answer = test::runBoundByPermissions(root.path(), [&] {
    const std::string mine = root.file("tmp/kesto-" + std::to_string(::geteuid()));
    const auto check = [&] {
      if (::chmod(root.file("home").c_str(), 0500) != 0) return 9;
      if (storePath(Store::kSystem) != root.file("run/kesto/system")) return 1;
      for (const char* dir : {"run/kesto/system", "run/kesto"}) {
        if (::chmod(root.file(dir).c_str(), 0500) != 0) return 9;
      }
      if (storePath(Store::kSystem) != mine + "/system") return 2;
      if (storePath(Store::kAtoms) != mine + "/atoms") return 3;
      if (storePath(Store::kRegistry) != root.file("home/.config/kesto/registry")) return 4;
      if (modeOf(root.file("home/.local")) != 0) return 5;
      return 0;
    };
    const int found = check();
    // The folder is left for the test's end to remove.
    for (const char* dir : {"home", "run/kesto", "run/kesto/system"})
      ::chmod(root.file(dir).c_str(), 0700);
    return found;
  });
  EXPECT_EQ(answer, 0) << "1: the home, 2-3: the runtime folder, 4: the registry, 5: made "
                          "in the home, 9: set-up";
}

struct TemporaryCase {
  const char* name;
  std::function<void(const std::string& named)> plant;  // what lies at kesto-UID
  bool named;                                           // that folder is used
};

const TemporaryCase kTemporaries[] = {
    {"nothing", [](const std::string&) {}, true},
    {"a private folder of this user",
     [](const std::string& named) { ::mkdir(named.c_str(), 0700); }, true},
    {"a folder that others may enter",
     [](const std::string& named) {
       ::mkdir(named.c_str(), 0700);
       ::chmod(named.c_str(), 0755);
     },
     false},
    {"a link to a private folder",
     [](const std::string& named) {
       std::filesystem::create_directory(named + "-real");
       std::filesystem::create_directory_symlink(named + "-real", named);
     },
     false},
    {"a file", [](const std::string& named) { test::writeFile(named, ""); }, false},
};

TEST_F(StoresTest, ThePrivateTemporaryFolderIsThisUsersAloneOrAFreshOne) {
  int n = 0;
  for (const TemporaryCase& c : kTemporaries) {
    SCOPED_TRACE(c.name);
    const std::string tmp = root.file("tmp" + std::to_string(++n));
    ASSERT_EQ(::mkdir(tmp.c_str(), 0777), 0);
    test::ScopedEnv tmpEnv("TMPDIR", tmp.c_str());
    const std::string named = tmp + "/kesto-" + std::to_string(::geteuid());
    c.plant(named);
    const std::string folder = privateTempFolder();
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0) << folder;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    if (c.named) {
      EXPECT_EQ(folder, named);
    } else {
      EXPECT_EQ(folder.rfind(named + "-", 0), 0u) << folder;
      EXPECT_NE(folder, named + "-real");
      EXPECT_EQ(privateTempFolder(), folder) << "made once for the process";
    }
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

// A fresh temporary folder goes when the process that made it exits, not when a child
// it forked does.
TEST_F(StoresTest, AFreshTemporaryFolderGoesWithTheProcessThatMadeIt) {
  test::ScopedEnv tmp("TMPDIR", root.path().c_str());
  ASSERT_TRUE(test::writeFile(root.file("kesto-" + std::to_string(::geteuid())), "in the way"));
  const pid_t maker = ::fork();
  if (maker == 0) {
    const std::string folder = privateTempFolder();
    if (folder.empty() || !test::writeFile(folder + "/inside", "") ||
        !test::writeFile(root.file("made"), folder)) {
      std::_Exit(2);
    }
    const pid_t child = ::fork();
    if (child == 0) std::exit(0);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) std::_Exit(3);
    std::exit(modeOf(folder + "/inside") != 0 ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(maker, &status, 0), maker);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: made, 3: the child, 4: the child's exit removed it";
  const std::string folder = test::readFile(root.file("made"));
  EXPECT_EQ(folder.rfind(root.file("kesto-"), 0), 0u) << folder;
  EXPECT_EQ(modeOf(folder), 0u) << "removed at the maker's exit";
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

TEST_F(ForeignOwnerTest, ATemporaryFolderOfAnotherUserIsNotUsed) {
  test::ScopedEnv tmp("TMPDIR", root.path().c_str());
  const std::string named = root.file("kesto-" + std::to_string(::geteuid()));
  ASSERT_EQ(::mkdir(named.c_str(), 0700), 0);
  ASSERT_EQ(::chown(named.c_str(), kOtherUser, kOtherUser), 0);
  const std::string folder = privateTempFolder();
  EXPECT_EQ(folder.rfind(named + "-", 0), 0u) << folder;
  struct stat st {};
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ::geteuid());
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
