// The virtual gpiochip's requests and bulk sets as the kernel grants them: all of a
// request's lines or none, and only lines requested together set in one call, in
// their request's order.
#include "portkit/virtual_gpiochip.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

namespace kesto::portkit {
namespace {

class VirtualGpiochipTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("KESTO_VIRTUAL_TARGET", "/nonexistent/board.state", 1);
    setenv("KESTO_VIRTUAL_OPTIONS", "gpio-used=7:spi0", 1);
    chip = calls.chipOpenLookup("gpiochip0");
    ASSERT_NE(chip, nullptr);
    for (unsigned i = 0; i < 8; ++i) lines[i] = calls.chipGetLine(chip, i);
  }
  void TearDown() override {
    for (GpioLine* line : lines) calls.lineRelease(line);
    calls.chipClose(chip);
    unsetenv("KESTO_VIRTUAL_TARGET");
    unsetenv("KESTO_VIRTUAL_OPTIONS");
  }
  const GpioCalls& calls = virtualGpiochip();
  GpioChip* chip = nullptr;
  GpioLine* lines[8] = {};
};

TEST_F(VirtualGpiochipTest, SetsTogetherOnlyTheLinesOfOneRequestInItsOrder) {
  const int low[3] = {0, 0, 0};
  const int values[3] = {1, 0, 1};
  ASSERT_EQ(calls.lineRequestBulkOutput(lines, 3, "kesto", low), 0);
  EXPECT_EQ(calls.lineSetValueBulk(lines, 3, values), 0);
  for (unsigned i = 0; i < 3; ++i) {
    EXPECT_EQ(calls.lineGetValue(lines[i]), values[i]) << "line " << i;
  }
  GpioLine* turned[3] = {lines[1], lines[0], lines[2]};
  errno = 0;
  EXPECT_EQ(calls.lineSetValueBulk(turned, 3, values), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(calls.lineSetValueBulk(lines, 2, values), -1) << "a part of the request";
  // Lines of two requests are not set in one call.
  ASSERT_EQ(calls.lineRequestBulkOutput(&lines[3], 1, "kesto", low), 0);
  ASSERT_EQ(calls.lineRequestBulkOutput(&lines[4], 1, "kesto", low), 0);
  EXPECT_EQ(calls.lineSetValueBulk(&lines[3], 2, values), -1);
  EXPECT_EQ(calls.lineSetValueBulk(&lines[3], 1, values), 0);
  // An input is not set at all.
  ASSERT_EQ(calls.lineRequestInput(lines[5], "kesto"), 0);
  errno = 0;
  EXPECT_EQ(calls.lineSetValueBulk(&lines[5], 1, values), -1);
  EXPECT_EQ(errno, EPERM);
}

TEST_F(VirtualGpiochipTest, ARequestWithAHeldLineGetsNoneOfItsLines) {
  GpioLine* some[3] = {lines[5], lines[6], lines[7]};
  const int low[3] = {0, 0, 0};
  errno = 0;
  EXPECT_EQ(calls.lineRequestBulkOutput(some, 3, "kesto", low), -1);
  EXPECT_EQ(errno, EBUSY);
  EXPECT_FALSE(calls.lineIsUsed(lines[5]));
  EXPECT_FALSE(calls.lineIsUsed(lines[6]));
  GpioLine* twice[2] = {lines[5], lines[5]};
  EXPECT_EQ(calls.lineRequestBulkOutput(twice, 2, "kesto", low), -1);
  EXPECT_FALSE(calls.lineIsUsed(lines[5]));
  EXPECT_EQ(calls.lineRequestBulkOutput(some, 2, "kesto", low), 0);
  EXPECT_STREQ(calls.lineConsumer(lines[6]), "kesto");
}

}  // namespace
}  // namespace kesto::portkit
