// The program's arguments through the platform's GUI entry and the launcher's cutting:
// each arrives as the user gave it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs/tarnel/gui_entry.h"
#include "programs/tarnel/win_main.h"
#include "tests/support/stderr_capture.h"
#include "tests/tarnel/library_recorder.h"

namespace tarnel::test {
namespace {

int runArguments(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "tarnel");
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  return runGuiEntry(static_cast<int>(argv.size() - 1), argv.data(), winMain);
}

struct RoundTripCase {
  std::vector<std::string> arguments;
  std::string hexFile;
};

const RoundTripCase kRoundTrips[] = {
    {{"-p", "/home/me/my board.hex"}, "/home/me/my board.hex"},
    {{"--", "-odd name.hex"}, "-odd name.hex"},
    {{"-l", "2", "tab\there.hex"}, "tab\there.hex"},
    {{"-v", ""}, ""},
    {{"C:\\dir\\"}, "C:\\dir\\"},
    {{"  lead and trail  "}, "  lead and trail  "},
};

TEST(GuiEntryRoundTrip, EachArgumentReachesTheLauncherAsGiven) {
  for (const RoundTripCase& c : kRoundTrips) {
    LibraryRecorder library;
    EXPECT_EQ(runArguments(c.arguments), 0);
    ASSERT_EQ(library.dialogs.size(), 1u) << c.hexFile;
    ASSERT_NE(library.dialogs[0].hexFile, nullptr) << c.hexFile;
    EXPECT_EQ(library.dialogs[0].hexFile, c.hexFile);
  }
}

TEST(GuiEntryRoundTrip, ABlankInAValueArgumentStaysInTheValue) {
  LibraryRecorder library;
  EXPECT_EQ(runArguments({"-c", " 8", "-l", "3 "}), 0);
  ASSERT_EQ(library.dialogs.size(), 1u);
  EXPECT_EQ(library.dialogs[0].clockMHz, 8.0f);
  EXPECT_EQ(library.dialogs[0].portNumber, 3);
}

TEST(GuiEntryRoundTrip, AnArgumentWithADoubleQuoteStopsTheProgramBeforeTheLibrary) {
  LibraryRecorder library;
  kesto::test::StderrCapture capture;
  EXPECT_EQ(runArguments({"-p", "say \"hi\".hex"}), 1);
  EXPECT_NE(capture.text().find("say \"hi\".hex"), std::string::npos);
  EXPECT_TRUE(library.calls.empty());
  EXPECT_TRUE(library.boxes.empty());
}

}  // namespace
}  // namespace tarnel::test
