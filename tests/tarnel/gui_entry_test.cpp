#include "programs/tarnel/gui_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/stderr_capture.h"

namespace tarnel {
namespace {

// An argv: the program name, then the arguments.
struct Argv {
  explicit Argv(std::vector<std::string> arguments) : strings(std::move(arguments)) {
    strings.insert(strings.begin(), "/usr/bin/tarnel");
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(strings.size()); }
  char** argv() { return pointers.data(); }

  std::vector<std::string> strings;
  std::vector<char*> pointers;
};

struct TextCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* text;
};

const TextCase kTexts[] = {
    {"none", {}, ""},
    {"plain", {"-p", "-l", "1", "board.hex"}, "-p -l 1 board.hex"},
    {"blank", {"-p", "my board.hex"}, "-p \"my board.hex\""},
    {"tab", {"a\tb"}, "\"a\tb\""},
    {"empty", {"-p", "", "x"}, "-p \"\" x"},
    {"blanks only", {"  "}, "\"  \""},
    {"backslashes and other white space", {"C:\\dir\\", "a\nb"}, "C:\\dir\\ a\nb"},
};

TEST(GuiEntryTest, TheTextJoinsTheArgumentsAndQuotesThoseWithBlanksOrNone) {
  for (const TextCase& c : kTexts) {
    Argv a(c.arguments);
    EXPECT_EQ(commandLineText(a.argc(), a.argv()), c.text) << c.name;
    EXPECT_EQ(argumentWithQuote(a.argc(), a.argv()), nullptr) << c.name;
  }
}

// What the entry was called with, for the one call a test makes.
struct EntryCall {
  int calls = 0;
  InstanceHandle instance = nullptr;
  InstanceHandle previous = &calls;
  std::string text;
  int show = -1;
};
EntryCall call;

int recordingEntry(InstanceHandle instance, InstanceHandle previous, char* text, int show) {
  ++call.calls;
  call.instance = instance;
  call.previous = previous;
  call.text = text;
  call.show = show;
  if (*text != '\0') text[0] = 'X';  // the text is the entry's to cut
  return 7;
}

TEST(GuiEntryTest, TheEntryGetsAnInstanceNoPreviousOneTheTextAndTheShowState) {
  call = {};
  Argv a({"-v", "a b.hex"});
  EXPECT_EQ(runGuiEntry(a.argc(), a.argv(), recordingEntry), 7);
  EXPECT_EQ(call.calls, 1);
  EXPECT_NE(call.instance, nullptr);
  EXPECT_EQ(call.previous, nullptr);
  EXPECT_EQ(call.text, "-v \"a b.hex\"");
  EXPECT_EQ(call.show, kShowDefault);
  EXPECT_EQ(a.strings[1], "-v") << "the program's own arguments stay as they were";
}

TEST(GuiEntryTest, AnArgumentHoldingADoubleQuoteIsRefusedBeforeTheEntryRuns) {
  const std::vector<std::string> refused[] = {{"-p", "my\"board.hex"}, {"\""}, {"a", "b\"", "c\""}};
  for (const std::vector<std::string>& arguments : refused) {
    call = {};
    Argv a(arguments);
    kesto::test::StderrCapture capture;
    EXPECT_EQ(runGuiEntry(a.argc(), a.argv(), recordingEntry), 1);
    const std::string first = *std::find_if(arguments.begin(), arguments.end(), [](auto& s) {
      return s.find('"') != std::string::npos;
    });
    EXPECT_EQ(capture.text(),
              "/usr/bin/tarnel: an argument cannot hold a double quote (\"): " + first + "\n");
    EXPECT_EQ(call.calls, 0);
  }
}

}  // namespace
}  // namespace tarnel
