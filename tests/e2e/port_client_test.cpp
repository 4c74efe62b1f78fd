// A C program linked against libkesto.so reaching the virtual target through the
// port exports, and a second program finding the port taken.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e/run_program.h"
#include "tests/support/temp_root.h"

namespace kesto::test {
namespace {

class PortClientTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("KESTO_VIRTUAL_TARGET", stateFile.c_str(), 1);
    unsetenv("KESTO_VIRTUAL_OPTIONS");
  }
  void TearDown() override { unsetenv("KESTO_VIRTUAL_TARGET"); }

  TempRoot root;
  std::string stateFile = root.file("target.state");
};

TEST_F(PortClientTest, ASessionReachesTheVirtualTargetThroughThePortExports) {
  const ProgramResult r = runProgram({KESTO_PORT_CLIENT, "session"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "before 0 1 0x0000\n"
            "init 1\n"
            "ports 1\n"
            "base 0x0378\n"
            "data 0xC8\n"
            "status 0x20\n"  // MISO high, every other status line low: the device's own
            "echo 0x53\n"    // the device's answer to programming enable
            "release 1\n");
  EXPECT_EQ(r.err, "");
  // The device made its state file, and the driver file was put in place.
  EXPECT_TRUE(std::filesystem::is_regular_file(stateFile));
  EXPECT_TRUE(std::filesystem::is_regular_file(root.file("system/drivers/tvicport.sys")));
}

TEST_F(PortClientTest, ASecondProcessCannotLoadTheDriverWhileTheFirstHoldsThePort) {
  RunningProgram first({KESTO_PORT_CLIENT, "hold"});
  ASSERT_EQ(first.readLine(), "init 1");

  const ProgramResult second = runProgram({KESTO_PORT_CLIENT, "hold"});
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.out, "init 0\nrelease 1\n");
  const std::string message =
      "Vantrel Parallel Port Driver Error: Unable to load the parallel port driver \"" +
      root.file("system/drivers/tvicport.sys") +
      "\".\nPossible reasons could be that it is already in use by another application, or "
      "that you lack the required privileges.\n";
  EXPECT_NE(second.err.find(message), std::string::npos) << second.err;

  const ProgramResult firstEnd = first.finish();
  EXPECT_EQ(firstEnd.status, 0);
  EXPECT_EQ(firstEnd.out, "init 1\nrelease 1\n");
  EXPECT_EQ(firstEnd.err, "");

  // Released, the port is free for the next process.
  const ProgramResult third = runProgram({KESTO_PORT_CLIENT, "hold"});
  EXPECT_EQ(third.out, "init 1\nrelease 1\n");
  EXPECT_EQ(third.err, "");
}

}  // namespace
}  // namespace kesto::test
