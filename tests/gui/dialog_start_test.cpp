// kestoProgramDialog as a plain program calls it: the toolkit started and ended by
// each call, unattended runs closing by themselves, and no display at all.
#include <gtest/gtest.h>

#include <fstream>

#include "kesto/kesto.h"
#include "tests/e2e/run_program.h"
#include "tests/gui/dialog_fixture.h"
#include "tests/support/lasting_text.h"
#include "tests/support/stderr_capture.h"

namespace kesto::test {
namespace {

constexpr const char* kNoDisplay =
    "Vantrel QM4870 Flash Programmer: The dialog cannot be shown: no display could be opened.\n";

KestoStartParameters unattended(const std::string& hexFile, int startAction) {
  KestoStartParameters start;
  start.startAction = startAction;
  start.hexFile = lastingText(hexFile);
  start.portNumber = 1;
  start.clockMHz = 24.0f;
  start.unattended = 1;
  return start;
}

class DialogStart : public ::testing::Test {
 protected:
  void SetUp() override {
    openBuiltViewModule();
    setenv("KESTO_VIRTUAL_TARGET", root.file("target.state").c_str(), 1);
    setenv("KESTO_VIRTUAL_OPTIONS", "clock=24", 1);
  }
  void TearDown() override {
    unsetenv("KESTO_VIRTUAL_TARGET");
    unsetenv("KESTO_VIRTUAL_OPTIONS");
  }
  TempRoot root;
};

// A file that differs from blink.hex in its first byte.
std::string otherFile(const TempRoot& root) {
  const std::string path = root.file("other.hex");
  std::ofstream(path) << ":0100000055AA\n:00000001FF\n";
  return path;
}

TEST_F(DialogStart, UnattendedRunsCloseThemselvesCallAfterCall) {
  XvfbServer xvfb;
  ASSERT_TRUE(xvfb.running());
  ASSERT_EQ(kestoInit(), 1);
  const struct {
    const char* name;
    std::string file;
    int startAction;
    int answer;
  } calls[] = {
      {"program and verify", blinkHex(), 1, 0},
      {"verify the same file", blinkHex(), 3, 0},
      {"verify another file fails", otherFile(root), 3, 1},
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(call.name);
    EXPECT_EQ(programDialog(unattended(call.file, call.startAction)), call.answer);
  }
  kestoRelease();
}

TEST_F(DialogStart, WithoutADisplayTheCallSaysSoAndFails) {
  forgetDisplay();
  ASSERT_EQ(kestoInit(), 1);
  for (int call = 0; call < 2; ++call) {
    StderrCapture captured;
    EXPECT_EQ(programDialog(unattended(blinkHex(), 1)), 1);
    EXPECT_NE(captured.text().find(kNoDisplay), std::string::npos);
  }
  kestoRelease();
}

// A C program loading the library, running the dialog and unloading it, twice.
TEST_F(DialogStart, ACProgramLoadsTheLibraryForEachDialog) {
  {
    XvfbServer xvfb;
    ASSERT_TRUE(xvfb.running());
    const ProgramResult client = runProgram({KESTO_DIALOG_CLIENT, KESTO_LIBRARY, blinkHex(), "2"});
    EXPECT_EQ(client.status, 0) << client.err;
  }
  ASSERT_EQ(kestoInit(), 1);
  EXPECT_EQ(verifyDevice(blinkHex()), KESTO_RESULT_SUCCESS);
  kestoRelease();

  forgetDisplay();
  const ProgramResult blind = runProgram({KESTO_DIALOG_CLIENT, KESTO_LIBRARY, blinkHex(), "1"});
  EXPECT_EQ(blind.status, 1);
  EXPECT_NE(blind.err.find(kNoDisplay), std::string::npos) << blind.err;
}

}  // namespace
}  // namespace kesto::test
