// The console programmer on a desktop: its library's messages stay lines on stderr,
// where a box would stall a script or a production line until someone clicks it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/run_program.h"
#include "tests/gui/xvfb_server.h"
#include "tests/support/temp_root.h"

namespace kesto::test {
namespace {

TEST(TarnelcOnADesktop, ADriverThatCannotBeOpenedIsALineOnStderrAndNoBox) {
  XvfbServer display;
  ASSERT_TRUE(display.running());
  TempRoot root;
  setenv("KESTO_VIRTUAL_TARGET", "", 1);  // names no state file: no port can be opened
  const ProgramResult run =
      runProgram({KESTO_TARNELC, "-p", std::string(KESTO_EXAMPLES_DIR) + "/blink.hex"});
  unsetenv("KESTO_VIRTUAL_TARGET");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Vantrel Parallel Port Driver Error: Unable to load the parallel port "
                         "driver \"" +
                         root.file("system/drivers/tvicport.sys") + "\"."),
            std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace kesto::test
