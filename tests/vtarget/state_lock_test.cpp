// The state file's lock between processes: the file itself is locked, whichever name
// reaches it, across the saves that replace it, and from the first save of a new file.
#include "vtarget/state_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "tests/support/temp_root.h"
#include "vtarget/device_state.h"

namespace kesto::vtarget {
namespace {

namespace fs = std::filesystem;

// 0 when another process can take the lock on path, 1 when it finds it in use.
int lockedInAnotherProcess(const std::string& path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::string error;
    const bool busy = lockState(path, error) == nullptr &&
                      error == "the virtual target " + path + " is in use by another process";
    ::_exit(busy ? 1 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class StateLockTest : public ::testing::Test {
 protected:
  void save(const std::string& path, uint8_t first) {
    DeviceState state;
    state.flash[0] = first;
    std::string error;
    ASSERT_TRUE(saveState(path, state, false, error)) << error;
  }
  uint8_t firstByte(const std::string& path) {
    DeviceState state;
    std::string error;
    EXPECT_EQ(loadState(path, state, error), LoadResult::loaded) << error;
    return state.flash[0];
  }

  // The folder's names, sorted: no lock file, no temporary left.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(root.path())) {
      out.push_back(entry.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  kesto::test::TempRoot root;
  const std::string state = root.file("target.state");
  const std::string symbolic = root.file("symbolic.state");
  const std::string hard = root.file("hard.state");
};

TEST_F(StateLockTest, EveryNameMeetsTheLockAcrossTheSavesThatReplaceTheFile) {
  save(state, 0x00);
  ASSERT_EQ(::symlink(state.c_str(), symbolic.c_str()), 0);
  ASSERT_EQ(::link(state.c_str(), hard.c_str()), 0);
  std::string error;
  {
    const std::unique_ptr<StateLock> lock = lockState(symbolic, error);
    ASSERT_NE(lock, nullptr) << error;
    for (uint8_t round = 1; round <= 2; ++round) {
      save(symbolic, round);  // a new file each time, in the link target's folder
      for (const std::string& name : {state, symbolic, hard}) {
        EXPECT_EQ(lockedInAnotherProcess(name), 1) << name << " after save " << int{round};
      }
    }
    EXPECT_TRUE(fs::is_symlink(symbolic));
    EXPECT_EQ(firstByte(state), 2);
  }
  for (const std::string& name : {state, symbolic, hard}) {
    EXPECT_EQ(lockedInAnotherProcess(name), 0) << name;
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"hard.state", "symbolic.state", "target.state"}));
}

// While a save is being written, before it takes the name, the file that holds the
// name stays locked: after saves that were committed, and after one that was given up.
// The lock is taken through a link, so that the check through the file's own name
// meets the lock itself, not this process's record of the name it locked.
TEST_F(StateLockTest, TheNamedFileStaysLockedWhileTheNextSaveIsWritten) {
  save(state, 0x00);
  ASSERT_EQ(::symlink(state.c_str(), symbolic.c_str()), 0);
  std::string error;
  const std::unique_ptr<StateLock> lock = lockState(symbolic, error);
  ASSERT_NE(lock, nullptr) << error;
  const auto midSave = [&](bool commit) {
    platform::AtomicFile file(symbolic, 0600, false, platform::Links::kFollow);
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(coverStateSave(symbolic, file));
    EXPECT_EQ(lockedInAnotherProcess(state), 1);
    if (commit) {
      EXPECT_TRUE(file.commit());
    }
  };
  for (const bool commit : {true, true, false, true, true}) {
    SCOPED_TRACE(commit ? "committed save" : "save given up");
    midSave(commit);
    EXPECT_EQ(lockedInAnotherProcess(state), 1);
  }
  midSave(true);
}

TEST_F(StateLockTest, AMissingStateFileIsLockedFromItsFirstSaveAndGetsNoLockFile) {
  std::string error;
  const std::unique_ptr<StateLock> lock = lockState(state, error);
  ASSERT_NE(lock, nullptr) << error;
  EXPECT_TRUE(fs::is_empty(root.path()));
  save(state, 0x42);
  EXPECT_EQ(lockedInAnotherProcess(state), 1);
  EXPECT_EQ(firstByte(state), 0x42);
  EXPECT_EQ(names(), std::vector<std::string>{"target.state"});
}

TEST_F(StateLockTest, TheFirstSaveOfAMissingFileReplacesNoneMadeMeanwhile) {
  std::string error;
  const std::unique_ptr<StateLock> lock = lockState(state, error);
  ASSERT_NE(lock, nullptr) << error;
  std::ofstream(state) << "made by another process";
  EXPECT_FALSE(saveState(state, DeviceState{}, false, error));
  EXPECT_NE(error.find("File exists"), std::string::npos) << error;
  EXPECT_EQ(fs::file_size(state), 23u);
  EXPECT_EQ(names(), std::vector<std::string>{"target.state"});
}

}  // namespace
}  // namespace kesto::vtarget
