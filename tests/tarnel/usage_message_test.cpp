// What the launcher says itself, exactly as the user reads it: the beep, then one box.
#include "programs/tarnel/usage_message.h"

#include <gtest/gtest.h>

#include "tests/tarnel/library_recorder.h"

namespace tarnel::test {
namespace {

const char kUsage[] =
    " TARNEL - Vantrel QM4870 Flash Programming Utility\n"
    "\n"
    " Usage: tarnel.exe [-pvrsRg] [-l port] [-W val] [-c freq] [hex-file filename]\n"
    "\n"
    "   -p\tProgram hexfile into device and verify immediately. No\n"
    "\tinteractivity in the GUI. Uses options supplied or default\n"
    "\tvalues. Returnvalue is <>0 if verify fails.\n"
    "\n"
    "   -v\tVerify hexfile against program memory in device. No\n"
    "\tinteractivity in the GUI. Uses options supplied or default\n"
    "\tvalues.\n"
    "\n"
    "   -r\tRead program memory in device and store in hexfile. No\n"
    "\tinteractivity in the GUI. Uses options supplied or default\n"
    "\tvalues.\n"
    "\n"
    "   -s\tProgram & verify device. Only allow the user to change the clock\n"
    "\tfrequency and parallel port. Show default values for these.\n"
    "\n"
    "   -l port\tUse parallel port LPT[port].\n"
    "\n"
    "   -W val\tWrite protect upper part of memory according to val:\n"
    "\t\t1: 512 bytes\t2: 1024 bytes\n"
    "\t\t3: 2048 bytes\t4: 4096 bytes\n"
    "\t\t5: 8192 bytes\t6: 16384 bytes\n"
    "\t\t7: All of the memory\n"
    "\tAdding 8 to any of the above values will seperately write\n"
    "\tprotect the boot block (first page).\n"
    "\n"
    "   -R\tRead protect whole memory\n"
    "\n"
    "   -c freq\tThe target device clock frequency in MHz.\n"
    "\n"
    "   -g\tNo GUI. Output status to stdout and progress output to stderr.\n"
    "\t(Unimplemented)";

TEST(UsageMessage, IsTheStandardBeepAndOneBoxWithTheTextExactly) {
  const LaunchOutcome run = launch("-h");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.beeps, std::vector<unsigned>{0xFFFFFFFF});
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text, kUsage);
  EXPECT_EQ(run.boxes[0].caption, "TARNEL.EXE Commandline Options");
  EXPECT_EQ(run.boxes[0].style, KESTO_MB_OK);
}

// An argument the command-line text cannot carry is refused as the usage is shown.
TEST(UsageMessage, AnArgumentWithADoubleQuoteIsRefusedWithTheBeepAndABox) {
  LibraryRecorder library;
  std::string program = "tarnel", plain = "-p", quoted = "my\"board.hex";
  char* withQuote[] = {program.data(), plain.data(), quoted.data(), nullptr};
  EXPECT_TRUE(refusedQuotedArgument(3, withQuote));
  EXPECT_EQ(library.beeps, std::vector<unsigned>{0xFFFFFFFF});
  ASSERT_EQ(library.boxes.size(), 1u);
  EXPECT_EQ(library.boxes[0].text, "An argument cannot hold a double quote (\"): my\"board.hex");
  EXPECT_EQ(library.boxes[0].caption, "TARNEL.EXE Commandline Options");
  EXPECT_EQ(library.boxes[0].style, KESTO_MB_OK | KESTO_MB_ICON_ERROR);
  EXPECT_TRUE(library.calls.empty());

  char* without[] = {program.data(), plain.data(), nullptr};
  EXPECT_FALSE(refusedQuotedArgument(2, without));
  EXPECT_EQ(library.boxes.size(), 1u) << "nothing more is shown";
}

}  // namespace
}  // namespace tarnel::test
