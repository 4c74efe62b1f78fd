// The command-line text cut in place into the argument table.
#include "programs/tarnel/argument_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnel {
namespace {

struct SplitCase {
  const char* name;
  std::string text;
  std::vector<std::string> arguments;
};

const SplitCase kSplits[] = {
    {"empty", "", {}},
    {"blanks only", " \t  ", {}},
    {"blanks and tabs between", "\t-p  \t-l\t2 ", {"-p", "-l", "2"}},
    {"quoted with blanks", "-p \"my board.hex\"", {"-p", "my board.hex"}},
    {"closing quote ends the argument", "\"abc\"def", {"abc", "def"}},
    {"quote runs to the end", "-r \"out file.hex", {"-r", "out file.hex"}},
    {"empty quoted", "\"\"", {""}},
    {"two empty quoted", "\"\" \"\"", {"", ""}},
    {"quote inside an unquoted argument", "a\"b c\"", {"a\"b", "c\""}},
    {"backslashes are ordinary", "C:\\dir\\ \"x\\\"", {"C:\\dir\\", "x\\"}},
    {"trailing blanks make no argument", "board.hex \t", {"board.hex"}},
    {"other white space is ordinary", "a\nb\rc", {"a\nb\rc"}},
};

TEST(ArgumentSplit, CutsTheTextInPlaceIntoArguments) {
  for (const SplitCase& c : kSplits) {
    std::string text = c.text;
    ArgumentTable table{};
    const std::optional<int> count = splitArguments(text.data(), table);
    ASSERT_TRUE(count.has_value()) << c.name;
    std::vector<std::string> got;
    for (int i = 0; i < *count; ++i) {
      EXPECT_GE(table[i], text.data()) << c.name << ": entry " << i << " points into the text";
      EXPECT_LE(table[i], text.data() + text.size()) << c.name;
      got.emplace_back(table[i]);
    }
    EXPECT_EQ(got, c.arguments) << c.name;
  }
}

// The table sits between two guards that must stay as they are.
struct GuardedTable {
  char* before = nullptr;
  ArgumentTable table{};
  char* after = nullptr;
};

std::string numbered(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "a" + std::to_string(i) + " ";
  return text;
}

TEST(ArgumentSplit, HoldsAHundredArgumentsAndRefusesMoreWithoutWritingPastTheTable) {
  std::string hundred = numbered(100);
  GuardedTable full;
  EXPECT_EQ(splitArguments(hundred.data(), full.table), 100);
  EXPECT_STREQ(full.table[99], "a99");

  std::string more = numbered(101) + "last";
  const std::string original = more;
  GuardedTable over;
  EXPECT_EQ(splitArguments(more.data(), over.table), std::nullopt);
  EXPECT_EQ(over.before, nullptr);
  EXPECT_EQ(over.after, nullptr);
  EXPECT_STREQ(over.table[0], "a0");
  EXPECT_STREQ(over.table[99], "a99");
  const size_t uncut = original.find("a100");
  EXPECT_EQ(more.substr(uncut), original.substr(uncut)) << "the text past the table stays uncut";
}

}  // namespace
}  // namespace tarnel
