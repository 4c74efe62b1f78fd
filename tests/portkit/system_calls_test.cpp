// The real system's table: the two helpers that are more than a plain call.
#include "portkit/system_calls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "tests/support/temp_root.h"

namespace kesto::portkit {
namespace {

TEST(SystemCalls, ReadFileReadsTheWholeFileOrFails) {
  test::TempRoot root;
  // The text is 1009 bytes long and has a tab and a newline in it, so a reader that stops at
  // whitespace or after a small buffer returns less.
  const std::string text = std::string(1000, 'x') + "888\t1912\n";
  std::ofstream(root.file("base-addr")) << text;
  std::ofstream(root.file("empty"));
  const SystemCalls& calls = systemCalls();
  std::string content = "old";
  ASSERT_TRUE(calls.readFile(root.file("base-addr").c_str(), content));
  EXPECT_EQ(content, text);
  // content still holds the 1009 bytes here: an empty file is a success that clears it, while a
  // missing file is a failure.
  ASSERT_TRUE(calls.readFile(root.file("empty").c_str(), content));
  EXPECT_EQ(content, "");
  EXPECT_FALSE(calls.readFile(root.file("missing").c_str(), content));
  EXPECT_EQ(errno, ENOENT);
}

TEST(SystemCalls, ListFolderGivesTheNamesWithoutDots) {
  test::TempRoot root;
  for (const char* name : {"parport0", "parport1", "default"}) {
    std::ofstream(root.file(name));
  }
  const SystemCalls& calls = systemCalls();
  std::vector<std::string> names = {"stale"};
  ASSERT_TRUE(calls.listFolder(root.path().c_str(), names));
  // The order of a folder's entries is not specified, so the names are sorted first. The
  // comparison also shows that "stale" was replaced and not kept.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"default", "parport0", "parport1"}));
  EXPECT_FALSE(calls.listFolder(root.file("missing").c_str(), names));
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace kesto::portkit
