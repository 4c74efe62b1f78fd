/*
 * Runs parseBaseAddress over a table of entry contents, good and malformed, with 0 as the answer
 * for no usable base.
 */
#include "portkit/parport_list.h"

#include <gtest/gtest.h>

namespace kesto::portkit {
namespace {

// 65533 is the highest base taken: with its two following registers it reaches 65535, the last
// port address. 65534 would run past it.
TEST(ParseBaseAddress, TakesTheFirstDecimalNumberWhenItIsAUsableBase) {
  const struct {
    const char* content;
    uint16_t base;
  } cases[] = {
      {"888\t1912\n", 0x378},
      {"632", 0x278},
      {" 956\n", 0x3BC},
      {"53248\t53256\n", 0xD000},
      {"65533\t0\n", 0xFFFD},
      {"65534\t0\n", 0},
      {"99999999\n", 0},
      {"0\t0\n", 0},
      {"", 0},
      {"\n", 0},
      {"-888\t0\n", 0},
      {"0x378\n", 0},
      {"888x\n", 0},
      {"abc", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseBaseAddress(c.content), c.base) << '"' << c.content << '"';
  }
}

}  // namespace
}  // namespace kesto::portkit
