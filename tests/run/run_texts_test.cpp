// The texts a run ends with.
#include <gtest/gtest.h>

#include "kesto/kesto.h"
#include "kesto/run/run_texts.h"

namespace kesto::test {
namespace {

TEST(ResultMessage, EachCodeInBothColumns) {
  const struct {
    uint32_t result;
    const char* transaction;
    const char* flashTest;
  } cases[] = {
      {0x80000000u, "Operation completed successfully!", "Operation completed successfully!"},
      {0x80000001u, "User aborted action!\nDevice in unknown state.",
       "User aborted action!\nDevice in unknown state."},
      {0x80000004u, "Verify failed!", "Flash test failed due to verification failure!"},
      {0x80000005u, "Unable to contact a device on parallel port!",
       "Unable to contact a device on parallel port!"},
      {0x80000002u, "Unknown error!", "Unknown error!"},
      {0x80000003u, "Unknown error!", "Unknown error!"},
      {0x00000012u, "Unknown error!", "Unknown error!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    EXPECT_STREQ(run::texts::resultMessage(c.result, false), c.transaction);
    EXPECT_STREQ(run::texts::resultMessage(c.result, true), c.flashTest);
  }
}

}  // namespace
}  // namespace kesto::test
