// The installed tree: every file in its place and nothing else, the library's SONAME,
// programs that find it from any prefix, no GUI toolkit but in the dialog's module,
// which tarnel's dialog comes from and tarnelc runs without, and a user's C program
// built against it with pkg-config and with find_package(kesto), all with the build
// tree out of reach.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/install_tree.h"
#include "tests/gui/xvfb_server.h"
#include "tests/platform/file_content.h"

namespace kesto::test {
namespace {

namespace fs = std::filesystem;

// The SPI bound the device clock of 14.7456 MHz allows, to keep runs short.
const std::string kFastSpi = "1843200";

// What a file holds that the system would use: an ELF file without its debug
// information (which names the sources it was built from), any other file whole. A
// sanitized build names its sources in its reports too: there, only what the loader
// reads counts.
std::string usedContent(const std::string& path, const std::string& scratch) {
  const std::string content = readFile(path);
  if (!isElf(content)) return content;
  if (KESTO_SANITIZED) return runCommand({"readelf", "-d", path}).out;
  const ProgramResult strip = runCommand({KESTO_OBJCOPY, "--strip-debug", path, scratch});
  EXPECT_EQ(strip.status, 0) << strip.err;
  return readFile(scratch);
}

TEST(InstallTest, HoldsEveryFileInItsPlaceAndNothingElse) {
  const InstalledTree tree;
  ASSERT_TRUE(tree.installed());

  std::set<std::string> expected;
  for (const InstalledFile& file : expectedFiles()) {
    expected.insert(file.path);
    const fs::path path = tree.path(file.path);
    if (file.linkTarget.empty()) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << file.path;
    } else {
      ASSERT_TRUE(fs::is_symlink(path)) << file.path;
      EXPECT_EQ(fs::read_symlink(path).string(), file.linkTarget) << file.path;
    }
  }
  std::set<std::string> found;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tree.root())) {
    if (!entry.is_directory()) found.insert(entry.path().lexically_relative(tree.root()).string());
  }
  for (const std::string& path : found)
    EXPECT_TRUE(expected.count(path)) << path << " is installed";
  for (const std::string& path : expected) EXPECT_TRUE(found.count(path)) << path << " is missing";

  // Nothing installed refers to the tree it was built from.
  const std::string scratch = tree.workFolder("scratch") + "/stripped";
  for (const std::string& path : found) {
    if (fs::is_symlink(tree.path(path))) continue;
    const std::string content = usedContent(tree.path(path), scratch);
    EXPECT_EQ(content.find(KESTO_BUILD_DIR), std::string::npos) << path;
    EXPECT_EQ(content.find(KESTO_SOURCE_DIR), std::string::npos) << path;
  }
}

TEST(InstallTest, LibraryHasItsSonameAndProgramsFindItNextToThem) {
  const InstalledTree tree;
  ASSERT_TRUE(tree.installed());
  const ProgramResult library =
      runCommand({"readelf", "-d", tree.path(KESTO_INSTALL_LIBDIR "/libkesto.so.1.0.0")});
  ASSERT_EQ(library.status, 0) << library.err;
  EXPECT_NE(library.out.find("Library soname: [libkesto.so.1]"), std::string::npos) << library.out;

  for (const std::string& program : installedPrograms()) {
    SCOPED_TRACE(program);
    const ProgramResult dynamic = runCommand({"readelf", "-d", tree.path("bin/" + program)});
    ASSERT_EQ(dynamic.status, 0) << dynamic.err;
    EXPECT_NE(dynamic.out.find("Library runpath: [$ORIGIN/../" KESTO_INSTALL_LIBDIR "]"),
              std::string::npos)
        << dynamic.out;
    EXPECT_EQ(dynamic.out.find("(RPATH)"), std::string::npos) << dynamic.out;
  }
}

struct ProgramRun {
  const char* program;
  std::vector<std::string> arguments;  // "STATE" stands for the virtual target's file
  int status;
  const char* text;  // in its standard output or error
};

TEST(InstallTest, ProgramsRunFromTheInstalledTreeAlone) {
  const InstalledTree tree;
  ASSERT_TRUE(tree.installed());
  const std::string state = tree.workFolder("device") + "/target.state";
  // In order.
  const ProgramRun runs[] = {
      {"vtarget", {"init", "STATE"}, 0, ""},
      {"tarnelc", {"-i"}, 0, "QM4870"},
      {"tarnel", {"-h"}, 1, "TARNEL.EXE Commandline Options"},
      {"vtarget", {"show", "STATE"}, 0, "signature: 0x01\n"},
  };
  for (const ProgramRun& run : runs) {
    SCOPED_TRACE(run.program);
    std::vector<std::string> command = {"env", "-u", "DISPLAY", "KESTO_VIRTUAL_TARGET=" + state,
                                        tree.path(std::string("bin/") + run.program)};
    for (const std::string& a : run.arguments) command.push_back(a == "STATE" ? state : a);
    const ProgramResult r = InstalledTree::runWithoutBuildTree(command);
    EXPECT_EQ(r.status, run.status) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(run.text), std::string::npos) << r.out << r.err;
  }
}

// The libraries of the GUI toolkit and the X stack that ldd lists for a file.
std::vector<std::string> guiLibraries(const std::string& ldd) {
  static const char* const stacks[] = {"libwx",  "libgtk",   "libgdk",   "libX",      "libxcb",
                                       "libatk", "libcairo", "libpango", "libgobject"};
  std::vector<std::string> found;
  std::istringstream lines(ldd);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string name;
    words >> name;
    for (const char* stack : stacks) {
      if (name.rfind(stack, 0) == 0) found.push_back(name);
    }
  }
  return found;
}

TEST(InstallTest, OnlyTheDialogsModuleLinksAGuiToolkit) {
  const InstalledTree tree;
  ASSERT_TRUE(tree.installed());
  const struct {
    std::string file;
    bool gui;
  } objects[] = {
      {KESTO_INSTALL_LIBDIR "/libkesto.so.1.0.0", false},
      {"bin/tarnelc", false},
      {"bin/vtarget", false},
      {"bin/tarnel", false},
      {viewModulePath(), true},
      {pageModulePath(), false},
  };
  for (const auto& object : objects) {
    SCOPED_TRACE(object.file);
    const ProgramResult ldd = InstalledTree::runWithoutBuildTree({"ldd", tree.path(object.file)});
    ASSERT_EQ(ldd.status, 0) << ldd.out << ldd.err;
    EXPECT_EQ(ldd.out.find("not found"), std::string::npos) << ldd.out;
    const std::vector<std::string> gui = guiLibraries(ldd.out);
    EXPECT_EQ(gui.empty(), !object.gui) << ldd.out;
  }
}

// tarnel and tarnelc from the installed tree on a display of their own, with the
// toolkit's leak suppressions where the sanitizers run (the source tree is out of reach).
class InstalledPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tree_.installed());
    ASSERT_TRUE(display_.running());
    const std::string work = tree_.workFolder("programs");
    state_ = work + "/target.state";
    fs::copy_file(KESTO_SOURCE_DIR "/tests/gui/toolkit_leaks.supp", work + "/leaks.supp");
    leaks_ = "LSAN_OPTIONS=suppressions=" + work + "/leaks.supp";
  }

  ProgramResult run(const std::string& program, const std::vector<std::string>& arguments) const {
    std::vector<std::string> command = {"env", leaks_, "KESTO_VIRTUAL_TARGET=" + state_,
                                        tree_.path("bin/" + program)};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return InstalledTree::runWithoutBuildTree(command);
  }
  std::string example(const char* name) const { return tree_.path(kExamples + std::string(name)); }

  InstalledTree tree_;
  XvfbServer display_;
  std::string state_;
  std::string leaks_;
};

TEST_F(InstalledPrograms, TarnelsDialogComesFromTheInstalledModule) {
  const ProgramResult dialog = run("tarnel", {"-p", example("blink.hex")});
  EXPECT_EQ(dialog.status, 0) << dialog.err;
  const ProgramResult shown = run("vtarget", {"show", state_});
  EXPECT_NE(shown.out.find("instructions.chip_erase: 1\n"), std::string::npos) << shown.out;
}

TEST_F(InstalledPrograms, WithoutTheModuleTarnelcRunsAndTarnelSaysWhyAndExitsOne) {
  ASSERT_TRUE(fs::remove(tree_.path(viewModulePath())));
  const ProgramResult query = run("tarnelc", {"-i"});
  EXPECT_EQ(query.status, 0) << query.err;
  EXPECT_NE(query.out.find("QM4870"), std::string::npos) << query.out;

  const ProgramResult dialog = run("tarnel", {"-p", example("blink.hex")});
  EXPECT_EQ(dialog.status, 1);
  EXPECT_NE(dialog.err.find("Vantrel QM4870 Flash Programmer: The dialog cannot be shown: its "
                            "module could not be loaded: " +
                            tree_.path(viewModulePath()) + ": cannot open shared object file"),
            std::string::npos)
      << dialog.err;
  // The usage box, with a display but no module to show it, goes to stderr.
  const ProgramResult usage = run("tarnel", {"-h"});
  EXPECT_EQ(usage.status, 1);
  EXPECT_NE(usage.err.find("TARNEL.EXE Commandline Options:  TARNEL - "), std::string::npos)
      << usage.err;
}

// The installed example, built in a folder of its own and run on a fresh virtual device.
class UserProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tree_.installed());
    work_ = tree_.workFolder("user");
    fs::copy_file(tree_.path(std::string(kExamples) + "program_device.c"), work_ + "/program_device.c");
  }

  // Runs the built program with the environment given; it must program, verify and
  // read back the example.
  void expectItProgramsTheExample(const std::string& program,
                                  const std::vector<std::string>& environment) const {
    std::vector<std::string> command = {"env", "KESTO_VIRTUAL_TARGET=" + work_ + "/target.state"};
    command.insert(command.end(), environment.begin(), environment.end());
    command.insert(command.end(), {program, "-s", kFastSpi, tree_.path(std::string(kExamples) + "blink.hex"),
                                   work_ + "/readback.hex"});
    const ProgramResult r = InstalledTree::runWithoutBuildTree(command);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Programmed and verified "), std::string::npos) << r.out << r.err;
    EXPECT_TRUE(fs::is_regular_file(work_ + "/readback.hex"));
  }

  InstalledTree tree_;
  std::string work_;
};

TEST_F(UserProgram, BuildsWithPkgConfigAndRuns) {
  const std::string pkgConfigPath =
      "PKG_CONFIG_PATH=" + tree_.path(KESTO_INSTALL_LIBDIR "/pkgconfig");
  const ProgramResult version = runCommand({pkgConfigPath, "pkg-config", "--modversion", "kesto"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, KESTO_VERSION "\n");

  const ProgramResult build = InstalledTree::runWithoutBuildTree(
      {"env", pkgConfigPath, "/bin/sh", "-c",
       "cd \"$1\" && " KESTO_C_COMPILER " -std=c11 " KESTO_SANITIZER_FLAGS
       " -o kesto-program program_device.c $(pkg-config --cflags --libs kesto)",
       "sh", work_});
  ASSERT_EQ(build.status, 0) << build.out << build.err;
  expectItProgramsTheExample(work_ + "/kesto-program",
                             {"LD_LIBRARY_PATH=" + tree_.path(KESTO_INSTALL_LIBDIR)});
}

struct PackageRequest {
  const char* version;
  bool found;
};

TEST_F(UserProgram, BuildsWithFindPackageOfACompatibleVersion) {
  writeFile(work_ + "/CMakeLists.txt",
            readFile(KESTO_SOURCE_DIR "/tests/e2e/installed_project/CMakeLists.txt"));
  const PackageRequest requests[] = {{"2", false}, {"1.0", true}};
  for (const PackageRequest& request : requests) {
    SCOPED_TRACE(request.version);
    const std::string build = work_ + "/build-" + request.version;
    const ProgramResult configure = InstalledTree::runWithoutBuildTree(
        {KESTO_CMAKE, "-S", work_, "-B", build, "-G", KESTO_GENERATOR,
         "-DCMAKE_MAKE_PROGRAM=" KESTO_MAKE_PROGRAM, "-DCMAKE_C_COMPILER=" KESTO_C_COMPILER,
         "-DCMAKE_C_FLAGS=" KESTO_SANITIZER_FLAGS,
         "-DCMAKE_EXE_LINKER_FLAGS=" KESTO_SANITIZER_FLAGS, "-DCMAKE_PREFIX_PATH=" + tree_.root(),
         std::string("-DKESTO_WANTED=") + request.version});
    ASSERT_EQ(configure.status == 0, request.found) << configure.out << configure.err;
    if (!request.found) {
      EXPECT_NE(configure.err.find("version: " KESTO_VERSION), std::string::npos) << configure.err;
      continue;
    }
    const ProgramResult compile =
        InstalledTree::runWithoutBuildTree({KESTO_CMAKE, "--build", build});
    ASSERT_EQ(compile.status, 0) << compile.out << compile.err;
    // The imported target's location gives the program its path to the library.
    expectItProgramsTheExample(build + "/kesto-program", {});
  }
}

}  // namespace
}  // namespace kesto::test
