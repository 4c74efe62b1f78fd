// The option scanner's yields for argument lists, with the launcher's option string.
#include "programs/tarnel/option_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs/tarnel/option_effects.h"

namespace tarnel {
namespace {

struct ScanCase {
  std::vector<std::string> arguments;
  // Each yield, a letter with "=value" for the letters that take one; last the index
  // the scan ended at.
  std::vector<std::string> yields;
};

const ScanCase kScans[] = {
    {{}, {"end@0"}},
    {{"-pR"}, {"p", "R", "end@1"}},
    {{"-l2"}, {"l=2", "end@1"}},
    {{"-l", "2", "board.hex"}, {"l=2", "end@2"}},
    {{"-pl", "3", "-c14.7"}, {"p", "l=3", "c=14.7", "end@3"}},
    {{"-l", "-p"}, {"l=-p", "end@2"}},
    {{"-l", ""}, {"l=", "end@2"}},
    {{"-l"}, {"?", "end@1"}},
    {{"/p", "/W3"}, {"p", "W=3", "end@2"}},
    {{"/"}, {"?", "end@1"}},
    {{"-p", "/home/me/board.hex", "-v"}, {"p", "end@1"}},
    {{"/x.hex"}, {"?", "end@1"}},
    {{"-:"}, {"?", "end@1"}},
    {{"-p:R"}, {"p", "?", "R", "end@1"}},
    {{"-xp", "-v"}, {"?", "v", "end@2"}},
    {{"-h", "-g"}, {"h", "?", "end@2"}},
    {{"---"}, {"?", "end@1"}},
    {{"-", "-p"}, {"end@1"}},
    {{"--", "-p"}, {"end@1"}},
    {{"board.hex", "-p"}, {"end@0"}},
    {{"-p", "board.hex", "-v"}, {"p", "end@1"}},
    {{""}, {"end@0"}},
};

std::vector<std::string> scan(const std::vector<std::string>& arguments) {
  std::vector<std::string> strings = arguments;
  std::vector<char*> table;
  for (std::string& s : strings) table.push_back(s.data());
  std::vector<std::string> yields;
  startOptionScan();
  const int count = static_cast<int>(table.size());
  for (int letter; yields.size() < 20 &&
                   (letter = nextOption(count, table.data(), kOptionString)) != kEndOfOptions;) {
    std::string yield(1, static_cast<char>(letter));
    if (letter == 'l' || letter == 'W' || letter == 'c') yield += std::string("=") + optionValue();
    yields.push_back(yield);
  }
  yields.push_back("end@" + std::to_string(optionIndex()));
  return yields;
}

TEST(OptionScanner, YieldsEachLetterWithItsValueAndStopsAtTheFirstNonOption) {
  for (const ScanCase& c : kScans) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += "[" + a + "]";
    EXPECT_EQ(scan(c.arguments), c.yields) << shown;
  }
}

TEST(OptionScanner, ANewScanForgetsTheGroupAndIndexOfTheLastOne) {
  std::string group = "-pR";
  char* first[] = {group.data()};
  startOptionScan();
  ASSERT_EQ(nextOption(1, first, kOptionString), 'p');

  std::string verify = "-v";
  char* second[] = {verify.data()};
  startOptionScan();
  EXPECT_EQ(nextOption(1, second, kOptionString), 'v');
  EXPECT_EQ(nextOption(1, second, kOptionString), kEndOfOptions);
  EXPECT_EQ(optionIndex(), 1);
}

}  // namespace
}  // namespace tarnel
