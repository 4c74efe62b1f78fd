// The driver file in the system folder: written from the library's resource when
// missing, used as it stands when present, and the end of the process when it
// cannot be put in place.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "kesto/kesto.h"
#include "kesto/resources/resource_ids.h"
#include "standins/message_box.h"
#include "standins/resources.h"
#include "standins/windows_version.h"
#include "tests/library/expected_texts.h"
#include "tests/library/library_fixture.h"
#include "tests/platform/scoped_env.h"

namespace kesto::test {
namespace {

using standins::WindowsFamily;
namespace fs = std::filesystem;

std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string resourceBytes(int id) {
  const standins::ResourceEntry* entry =
      standins::findResource(resources::module(), id, resources::kBlobType);
  if (entry == nullptr) return {};
  return {reinterpret_cast<const char*>(standins::loadResource(entry)),
          standins::sizeofResource(entry)};
}

std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Writes each box to stderr with its caption and style, so that a death test sees what
// the process told the user before it ended.
class StderrPresenter : public standins::MessagePresenter {
 public:
  StderrPresenter() : previous_(standins::installPresenter(this)) {}
  ~StderrPresenter() override { standins::installPresenter(previous_); }
  StderrPresenter(const StderrPresenter&) = delete;
  StderrPresenter& operator=(const StderrPresenter&) = delete;

  static std::string heading(const std::string& caption, unsigned style) {
    return "[" + caption + " | style " + std::to_string(style) + "] ";
  }
  static std::string describe(const std::string& caption, unsigned style, const std::string& text) {
    return heading(caption, style) + text + "\n";
  }
  int present(const std::string& text, const std::string& caption, unsigned style) override {
    std::fputs(describe(caption, style, text).c_str(), stderr);
    return standins::defaultButton(style);
  }
  void beep(unsigned) override {}

 private:
  standins::MessagePresenter* previous_;
};

// kestoInit in a child with the boxes on stderr; the child must end with status 1
// after telling that the driver file at path could not be put in place, and why.
void expectEndsForUnwritable(const std::string& path, const std::string& cause) {
  EXPECT_EXIT(
      {
        StderrPresenter shown;
        kestoInit();
      },
      testing::ExitedWithCode(1),
      testing::HasSubstr(StderrPresenter::describe(kDriverErrorCaption, kApplModalOk,
                                                   driverFileMissingText(path, cause))));
}

class DriverFileTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    useVirtualPort();
  }
  std::string driverPath(WindowsFamily family) const {
    return family == WindowsFamily::kNt ? ntDriverPath() : win95DriverPath();
  }
};

struct WrittenCase {
  WindowsFamily family;
  int resource;
  size_t size;
};

const WrittenCase kWritten[] = {
    {WindowsFamily::kNt, resources::IDR_BLOB_DRIVER_SYS, 4080},
    {WindowsFamily::kWin95, resources::IDR_BLOB_DRIVER_VXD, 6123},
};

TEST_F(DriverFileTest, AMissingDriverFileIsWrittenFromTheFamilysResource) {
  for (const WrittenCase& c : kWritten) {
    SCOPED_TRACE(driverPath(c.family));
    standins::setWindowsFamily(c.family);
    ASSERT_EQ(kestoInit(), 1);
    const std::string written = contentOf(driverPath(c.family));
    EXPECT_EQ(written.size(), c.size);
    EXPECT_EQ(written, resourceBytes(c.resource));
    struct stat st {};
    ASSERT_EQ(::stat(driverPath(c.family).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(kestoRelease(), 1);
  }
  EXPECT_TRUE(presenter.boxes.empty());
}

TEST_F(DriverFileTest, OnlyTheRunningFamilysFileIsWritten) {
  standins::setWindowsFamily(WindowsFamily::kWin95);
  ASSERT_EQ(kestoInit(), 1);
  EXPECT_TRUE(fs::exists(win95DriverPath()));
  EXPECT_FALSE(fs::exists(ntDriverPath()));
}

struct ExistingCase {
  const char* name;
  WindowsFamily family;
  std::string content;
};

TEST_F(DriverFileTest, AnExistingDriverFileIsUsedWhateverItHolds) {
  const ExistingCase kExisting[] = {
      {"empty", WindowsFamily::kNt, ""},
      {"foreign", WindowsFamily::kNt, "not a driver at all\n"},
      {"partial", WindowsFamily::kWin95,
       resourceBytes(resources::IDR_BLOB_DRIVER_VXD).substr(0, 99)},
  };
  for (const ExistingCase& c : kExisting) {
    SCOPED_TRACE(c.name);
    standins::setWindowsFamily(c.family);
    writeFile(driverPath(c.family), c.content);
    ASSERT_EQ(kestoInit(), 1);
    EXPECT_EQ(contentOf(driverPath(c.family)), c.content);
    EXPECT_EQ(kestoRelease(), 1);
  }
  EXPECT_EQ(deviceOpens, static_cast<int>(std::size(kExisting)));
  EXPECT_TRUE(presenter.boxes.empty());
}

TEST_F(DriverFileTest, ADriverFileThatCannotBeWrittenEndsTheProcessAfterTheMessage) {
  // A file in place of the drivers folder: the driver cannot be put below it.
  writeFile(root.file("system/drivers"), "");
  expectEndsForUnwritable(ntDriverPath(), "Not a directory");
  // Nothing of the attempt is left beside what was planted.
  EXPECT_EQ(namesIn(root.file("system")), std::set<std::string>{"drivers"});
  EXPECT_EQ(contentOf(root.file("system/drivers")), "");
}

// A folder at the driver's path is found as the file search finds it, and used as any
// existing driver file is: nothing is written over it and the driver opens.
TEST_F(DriverFileTest, AFolderAtTheDriverPathIsUsedAsItStands) {
  for (const WrittenCase& c : kWritten) {
    SCOPED_TRACE(driverPath(c.family));
    standins::setWindowsFamily(c.family);
    fs::create_directories(driverPath(c.family) + "/inside");
    ASSERT_EQ(kestoInit(), 1);
    EXPECT_TRUE(fs::is_directory(driverPath(c.family) + "/inside"));
    EXPECT_EQ(namesIn(driverPath(c.family)), std::set<std::string>{"inside"});
    EXPECT_EQ(kestoRelease(), 1);
  }
  EXPECT_EQ(deviceOpens, static_cast<int>(std::size(kWritten)));
  EXPECT_TRUE(presenter.boxes.empty());
}

TEST_F(DriverFileTest, NoSystemFolderEndsTheProcessAfterTheMessage) {
  // A link planted in place of the system folder: the store refuses it.
  fs::create_directories(root.file("elsewhere"));
  fs::create_directory_symlink(root.file("elsewhere"), root.file("system"));
  // The message names where the driver belongs, not a path without its folder.
  expectEndsForUnwritable(root.file("system/drivers/tvicport.sys"), "Not a directory");
  EXPECT_TRUE(fs::is_empty(root.file("elsewhere")));
}

struct LengthCase {
  WindowsFamily family;
  size_t systemLength;  // characters of the system folder's path
  bool fits;            // the system folder within 240 and the driver path within 255
};

const LengthCase kLengths[] = {
    {WindowsFamily::kNt, 234, true},    {WindowsFamily::kNt, 235, false},
    {WindowsFamily::kWin95, 240, true}, {WindowsFamily::kWin95, 241, false},
    {WindowsFamily::kNt, 300, false},
};

TEST_F(DriverFileTest, ASystemFolderTooLongForTheDriverPathIsTreatedAsUnwritable) {
  for (const LengthCase& c : kLengths) {
    SCOPED_TRACE(testing::Message()
                 << c.systemLength << (c.family == WindowsFamily::kNt ? " nt" : " 95"));
    standins::setWindowsFamily(c.family);
    // The system folder is the root's "system".
    const size_t padding = c.systemLength - root.path().size() - std::string("//system").size();
    ASSERT_LT(padding, c.systemLength) << "the temporary folder's path is too long";
    // Folder names of at most 100 characters each make up the length.
    std::string longRoot = root.path() + "/" + std::string(padding, 'r');
    for (size_t slash = root.path().size() + 101; slash + 1 < longRoot.size(); slash += 101) {
      longRoot[slash] = '/';
    }
    const ScopedEnv rootEnv("KESTO_ROOT", longRoot.c_str());
    const std::string system = longRoot + "/system";
    ASSERT_EQ(system.size(), c.systemLength);
    const std::string path = c.family == WindowsFamily::kNt ? system + "/drivers/tvicport.sys"
                                                            : system + "/tvicport.vxd";
    if (c.fits) {
      ASSERT_EQ(kestoInit(), 1);
      EXPECT_TRUE(fs::is_regular_file(path));
      EXPECT_EQ(kestoRelease(), 1);
    } else {
      expectEndsForUnwritable(path, "File name too long");
      EXPECT_FALSE(fs::exists(path));
    }
    fs::remove_all(root.file(std::string(std::min<size_t>(padding, 100), 'r')));
  }
  EXPECT_TRUE(presenter.boxes.empty());
}

}  // namespace
}  // namespace kesto::test
