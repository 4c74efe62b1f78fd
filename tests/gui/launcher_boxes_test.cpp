// tarnel's launcher on the library's boxes, on an X server of its own: what kestoInit
// tells of the port driver is the toolkit's box, read here as the user reads it.
#include <gtest/gtest.h>
#include <wx/defs.h>

#include <cstdlib>
#include <string>

#include "kesto/kesto.h"
#include "programs/tarnel/library_entries.h"
#include "programs/tarnel/win_main.h"
#include "tests/gui/dialog_driver.h"
#include "tests/gui/dialog_fixture.h"
#include "tests/gui/xvfb_server.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/temp_root.h"

namespace kesto::test {
namespace {

constexpr char kDriverError[] = "Vantrel Parallel Port Driver Error";

class LauncherBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb.running());
    openBuiltViewModule();
    // Set, but naming no state file: the driver cannot be opened.
    setenv("KESTO_VIRTUAL_TARGET", "", 1);
    tarnel::useLibrary(
        {kestoInit, kestoProgramDialog, kestoRelease, kestoMessageBox, kestoMessageBeep});
  }
  void TearDown() override {
    kestoSetMessageBoxes(KESTO_BOXES_ON_DISPLAY);
    tarnel::useLibrary({});
    unsetenv("KESTO_VIRTUAL_TARGET");
  }

  // tarnel -p examples/blink.hex: its exit code.
  static int programBlink() {
    std::string line = "-p " + blinkHex();
    return tarnel::winMain(nullptr, nullptr, line.data(), tarnel::kShowDefault);
  }

  std::string unableToLoad() const {
    return "Unable to load the parallel port driver \"" + root.file("system/drivers/tvicport.sys") +
           "\".\nPossible reasons could be that it is already in use by another application, or "
           "that you lack the required privileges.";
  }

  XvfbServer xvfb;
  TempRoot root;
  DialogDriver driver;
};

TEST_F(LauncherBoxes, ADriverThatCannotBeOpenedIsABoxWithItsTextAndExitsOne) {
  driver.answer(wxID_OK);
  StderrCapture capture;
  EXPECT_EQ(programBlink(), 1);
  const std::vector<AnsweredBox> boxes = driver.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, kDriverError);
  EXPECT_EQ(boxes[0].text, unableToLoad());
  EXPECT_EQ(boxes[0].owner, nullptr);
  EXPECT_EQ(capture.text().find(kDriverError), std::string::npos) << capture.text();
}

// What a console program such as tarnelc chooses: the same words on stderr, no box.
TEST_F(LauncherBoxes, OnStderrByChoiceTheDriverErrorIsALineAndNoBox) {
  EXPECT_EQ(kestoSetMessageBoxes(KESTO_BOXES_ON_STDERR), KESTO_BOXES_ON_DISPLAY);
  StderrCapture capture;
  EXPECT_EQ(programBlink(), 1);
  EXPECT_TRUE(driver.boxes().empty());
  EXPECT_NE(capture.text().find(std::string(kDriverError) + ": " + unableToLoad() + "\n"),
            std::string::npos)
      << capture.text();
}

}  // namespace
}  // namespace kesto::test
