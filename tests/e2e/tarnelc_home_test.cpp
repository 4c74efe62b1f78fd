// tarnelc for a user whose home cannot hold the library's files: read-only, missing or
// not named. The driver file goes to the runtime folder or a private temporary one, the
// home is left as it was, and when no place at all takes the driver the message says
// why for each and names KESTO_ROOT. As root the programs run as nobody, whom file
// permissions bind.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"
#include "tests/e2e/tarnelc_fixture.h"
#include "tests/support/bound_by_permissions.h"

namespace kesto::test {
namespace {

namespace fs = std::filesystem;

enum class Home { kReadOnly, kMissing, kUnset };

class TarnelcHomeTest : public TarnelcTest {
 protected:
  TarnelcHomeTest() { writeFile("small.hex", hexText(kSmallProgram)); }

  // A folder of the test's with this mode.
  std::string folder(const std::string& name, mode_t mode) const {
    fs::create_directory(path(name));
    ::chmod(path(name).c_str(), mode);
    return path(name);
  }

  // tarnelc -p of the small program with no KESTO_ROOT and no XDG folder but the
  // runtime one when given, TMPDIR in the test's folder, and the home as asked.
  ProgramResult program(Home home, const std::string& runtime) const {
    std::vector<std::string> line = boundByPermissions(path(""));
    // env takes its removals before its settings.
    line.insert(line.end(), {"/usr/bin/env", "-u", "KESTO_ROOT", "-u", "XDG_DATA_HOME", "-u",
                             "XDG_CONFIG_HOME", "-u", "XDG_STATE_HOME", "-u", "XDG_RUNTIME_DIR",
                             "-u", "HOME", "TMPDIR=" + path("tmp")});
    if (!runtime.empty()) line.push_back("XDG_RUNTIME_DIR=" + runtime);
    if (home != Home::kUnset)
      line.push_back("HOME=" + path(home == Home::kMissing ? "gone" : "home"));
    const std::vector<std::string> tarnelc = command({"-p", "-q", "@small.hex"});
    line.insert(line.end(), tarnelc.begin(), tarnelc.end());
    return runProgram(line);
  }

  std::string temporaryDriver() const {
    return path("tmp/kesto-" + std::to_string(boundUser()) + "/system/drivers/tvicport.sys");
  }
};

struct HomeCase {
  const char* name;
  Home home;
  bool runtime;  // XDG_RUNTIME_DIR names a folder of the user's
};

const HomeCase kHomes[] = {
    {"a read-only home", Home::kReadOnly, true},
    {"a read-only home and no runtime folder", Home::kReadOnly, false},
    {"a missing home", Home::kMissing, false},
    {"no home named", Home::kUnset, false},
};

TEST_F(TarnelcHomeTest, ProgramsWithAReadOnlyMissingOrUnnamedHome) {
  folder("tmp", 0700);
  folder("run", 0700);
  folder("home", 0500);
  // Without HOME the password database's home is taken; nobody's must be missing.
  const passwd* entry = ::getpwuid(boundUser());
  const bool unnamedHomeIsMissing =
      boundRunsAsNobody() && entry != nullptr && !fs::exists(entry->pw_dir);
  for (const HomeCase& c : kHomes) {
    SCOPED_TRACE(c.name);
    if (c.home == Home::kUnset && !unnamedHomeIsMissing) continue;
    fs::remove_all(path("tmp/kesto-" + std::to_string(boundUser())));
    fs::remove_all(path("run/kesto"));
    fs::remove(path("target.state"));
    const ProgramResult run = program(c.home, c.runtime ? path("run") : "");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Operation completed successfully!\n");
    EXPECT_EQ(device().flash, flashOf(kSmallProgram));
    const std::string driver =
        c.runtime ? path("run/kesto/system/drivers/tvicport.sys") : temporaryDriver();
    EXPECT_TRUE(fs::is_regular_file(driver)) << driver;
    EXPECT_TRUE(fs::is_empty(path("home"))) << "nothing is made in the read-only home";
    EXPECT_FALSE(fs::exists(path("gone"))) << "a missing home stays missing";
    if (entry != nullptr && c.home == Home::kUnset) {
      EXPECT_FALSE(fs::exists(entry->pw_dir)) << "the database's missing home stays missing";
    }
  }
}

TEST_F(TarnelcHomeTest, WhenNoPlaceTakesTheDriverEachIsNamedWithItsCauseAndKestoRoot) {
  folder("home", 0500);
  folder("run", 0500);
  folder("tmp", 0500);
  const ProgramResult run = program(Home::kReadOnly, path("run"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  const std::string message =
      "Vantrel Parallel Port Driver Error: The required parallel port driver \"" +
      path("home/.local/share/kesto/system/drivers/tvicport.sys") +
      "\" was not found.\nIt could not be written there: Permission denied.\n"
      "Nor could it be written to \"" +
      path("run/kesto/system/drivers/tvicport.sys") +
      "\": Permission denied.\nNor could it be written to \"" + temporaryDriver() +
      "\": Permission denied.\nSet KESTO_ROOT to a folder that this user may write to, and "
      "the driver file is kept there.\n";
  EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
  EXPECT_FALSE(deviceExists()) << "the device was not touched";
  for (const char* name : {"home", "run", "tmp"}) EXPECT_TRUE(fs::is_empty(path(name))) << name;
}

}  // namespace
}  // namespace kesto::test
