// Command lines and what reaches the dialog: the twelve start parameters, or the usage
// message with nothing else done.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/tarnel/library_recorder.h"

namespace tarnel::test {
namespace {

struct CommandLineCase {
  const char* name;
  std::string text;
  std::optional<KestoStartParameters> dialog;  // none: the usage message
};

constexpr KestoStartParameters kSupervised{
    .enableFile = 0, .enableAction = 0, .enableDeviceInfo = 0, .enableLock = 0};

std::string repeated(const std::string& argument, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += argument + " ";
  return text;
}

const std::vector<CommandLineCase>& cases() {
  static const std::vector<CommandLineCase> table = {
      {"NoArguments", "", KestoStartParameters{}},
      {"ReadThenWriteProtect", "-R -W 3", KestoStartParameters{.lockFlags = 0x07}},
      {"WriteThenReadProtect", "-W 3 -R", KestoStartParameters{.lockFlags = 0x07}},
      {"WriteProtectWithBootBlock", "-W 9", KestoStartParameters{.lockFlags = 0x12}},
      {"WriteProtectTwiceIsOred", "-W 1 -W 8", KestoStartParameters{.lockFlags = 0x12}},
      {"WriteProtectHighBitsDropped", "-W 0x7f -W 23", KestoStartParameters{.lockFlags = 0x0E}},
      {"WriteProtectNegative", "-W -1", KestoStartParameters{.lockFlags = 0x1E}},
      {"WriteProtectBeyondInt", "-W 99999999999", KestoStartParameters{.lockFlags = 0x1E}},
      {"GroupOfTwo", "-pR", KestoStartParameters{.lockFlags = 0x01, .unattended = 1}},
      {"ValueInTheSameArgument", "-l2", KestoStartParameters{.portNumber = 2}},
      {"ValueInTheNextArgument", "-l 2", KestoStartParameters{.portNumber = 2}},
      {"ValueEndsTheGroup", "-pl3", KestoStartParameters{.portNumber = 3, .unattended = 1}},
      {"SlashMarksAnOption", "/p", KestoStartParameters{.unattended = 1}},
      {"Verify", "-v", KestoStartParameters{.startAction = 3, .unattended = 1}},
      {"Read", "-r", KestoStartParameters{.startAction = 4, .unattended = 1}},
      {"PortAboveFourIgnored", "-l 5", KestoStartParameters{}},
      {"PortZeroIgnored", "-l 0", KestoStartParameters{}},
      {"PortFourTaken", "-l 4", KestoStartParameters{.portNumber = 4}},
      {"BadPortKeepsTheEarlierOne", "-l 2 -l 7", KestoStartParameters{.portNumber = 2}},
      {"PortNotANumber", "-l one", KestoStartParameters{}},
      {"ValueThatLooksLikeAnOption", "-l -p", KestoStartParameters{}},
      {"ClockBelowRange", "-c 2.9", KestoStartParameters{}},
      {"ClockNotANumber", "-c abc", KestoStartParameters{}},
      {"ClockLowestTaken", "-c 3", KestoStartParameters{.clockMHz = 3.0f}},
      {"ClockHighestTaken", "-c 24", KestoStartParameters{.clockMHz = 24.0f}},
      {"ClockFraction", "-c 14.7456", KestoStartParameters{.clockMHz = 14.7456f}},
      {"ClockWithExponent", "-c 1.8432e1", KestoStartParameters{.clockMHz = 18.432f}},
      {"ClockRoundsToTheBoundInFloat", "-c 24.0000001", KestoStartParameters{.clockMHz = 24.0f}},
      {"ClockHexIsNotRead", "-c 0x10", KestoStartParameters{}},
      {"ClockHuge", "-c 1e400", KestoStartParameters{}},
      {"BadClockDropsTheEarlierOne", "-c 8 -c 30", KestoStartParameters{}},
      {"LaterClockWins", "-c 30 -c 8", KestoStartParameters{.clockMHz = 8.0f}},
      {"SupervisedThenProgram", "-s -p",
       [] {
         KestoStartParameters d = kSupervised;
         d.unattended = 1;
         return d;
       }()},
      {"ProgramThenSupervised", "-p -s", kSupervised},
      {"VerifyThenSupervised", "-v -s", kSupervised},
      {"Help", "-h", std::nullopt},
      {"ListedButNoOption", "-g", std::nullopt},
      {"UnknownLetter", "-x", std::nullopt},
      {"LettersAreCaseSensitive", "-P", std::nullopt},
      {"ValueMissing", "-l", std::nullopt},
      {"ValueMissingAfterOptions", "-p -R -c", std::nullopt},
      {"UnknownAfterGoodOptions", "-p -W 3 -x board.hex", std::nullopt},
      {"UnknownInAGroup", "-pq", std::nullopt},
      {"LoneSlash", "/", std::nullopt},
      {"ColonAsALetter", "-:", std::nullopt},
      {"FileThenOption", "board.hex -p", KestoStartParameters{.hexFile = "board.hex"}},
      {"FileAfterLoneDash", "-p - -odd.hex",
       KestoStartParameters{.hexFile = "-odd.hex", .unattended = 1}},
      {"FileAfterDoubleDash", "-- -odd.hex", KestoStartParameters{.hexFile = "-odd.hex"}},
      {"QuotedPathWithBlanks", "-p \"C:\\my files\\board one.hex\"",
       KestoStartParameters{.hexFile = "C:\\my files\\board one.hex", .unattended = 1}},
      {"AbsolutePathIsAFile", "-p /home/me/board.hex",
       KestoStartParameters{.hexFile = "/home/me/board.hex", .unattended = 1}},
      {"SlashGroupWithAValue", "/W3 /l 2",
       KestoStartParameters{.lockFlags = 0x06, .portNumber = 2}},
      {"TwoFileNames", "first.hex second.hex", KestoStartParameters{.hexFile = "first.hex"}},
      {"OptionsAfterTheFileIgnored", "-v a.hex -x -l",
       KestoStartParameters{.startAction = 3, .hexFile = "a.hex", .unattended = 1}},
      {"TrailingBlanksNameNoFile", "-p \t ", KestoStartParameters{.unattended = 1}},
      {"TrailingBlanksAfterAFile", "-r out.hex  ",
       KestoStartParameters{.startAction = 4, .hexFile = "out.hex", .unattended = 1}},
      {"QuotedEmptyNameIsAFile", "-p \"\"", KestoStartParameters{.hexFile = "", .unattended = 1}},
      {"HundredArguments", repeated("-R", 99) + "last.hex",
       KestoStartParameters{.lockFlags = 0x01, .hexFile = "last.hex"}},
      {"HundredArgumentsAndTrailingBlanks", repeated("-R", 100),
       KestoStartParameters{.lockFlags = 0x01}},
      {"HundredAndOneArguments", repeated("-R", 100) + "last.hex", std::nullopt},
      {"HundredAndOneFileNames", repeated("a.hex", 101), std::nullopt},
  };
  return table;
}

void PrintTo(const CommandLineCase& c, std::ostream* out) {
  *out << c.name << " [" << c.text << "]";
}

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, ReachesTheDialogAsTheseSettingsOrShowsTheUsage) {
  const CommandLineCase& c = GetParam();
  const LaunchOutcome run = launch(c.text);
  if (c.dialog) {
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.calls, (std::vector<std::string>{"init", "dialog", "release"}));
    ASSERT_EQ(run.dialogs.size(), 1u);
    EXPECT_EQ(run.dialogs[0], *c.dialog);
    EXPECT_TRUE(run.boxes.empty());
  } else {
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.calls.empty()) << "the library is not touched before the usage";
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].caption, "TARNEL.EXE Commandline Options");
  }
}

INSTANTIATE_TEST_SUITE_P(Launcher, CommandLine, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The table above compares against the record's own defaults: here they are spelled out.
TEST(StartParameters, WithNoArgumentsAreTheLaunchersDefaults) {
  const LaunchOutcome run = launch("");
  ASSERT_EQ(run.dialogs.size(), 1u);
  const KestoStartParameters& d = run.dialogs[0];
  EXPECT_EQ(d.startAction, 1);
  EXPECT_EQ(d.lockFlags, 0);
  EXPECT_EQ(d.hexFile, nullptr);
  EXPECT_EQ(d.portNumber, 0);
  EXPECT_EQ(d.clockMHz, 0.0f);
  EXPECT_EQ(d.unattended, 0);
  for (const int enable : {d.enableFile, d.enableAction, d.enableDeviceInfo, d.enableLock,
                           d.enablePort, d.enableClock}) {
    EXPECT_EQ(enable, 1);
  }
}

struct SequenceCase {
  const char* name;
  int initAnswer;
  int dialogAnswer;
  int exitCode;
  std::vector<std::string> calls;
};

TEST(StartSequence, TheExitCodeIsTheDialogsAnswerOrOneWhenTheLibraryFailsToStart) {
  const SequenceCase cases[] = {
      {"dialog succeeded", 1, 0, 0, {"init", "dialog", "release"}},
      {"dialog failed", 1, 1, 1, {"init", "dialog", "release"}},
      {"init answered other than 1", 7, 0, 0, {"init", "dialog", "release"}},
      {"init failed", 0, 0, 1, {"init"}},
  };
  for (const SequenceCase& c : cases) {
    const LaunchOutcome run = launch("-p board.hex", c.initAnswer, c.dialogAnswer);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
    EXPECT_EQ(run.calls, c.calls) << c.name;
    EXPECT_TRUE(run.boxes.empty()) << c.name << ": the launcher itself says nothing";
  }
}

}  // namespace
}  // namespace tarnel::test
