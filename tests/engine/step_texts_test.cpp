#include "kesto/engine/step_texts.h"

#include <gtest/gtest.h>

namespace kesto::engine {
namespace {

// Each step's text tells its kind back, page steps whatever their page.
TEST(StepTexts, EachStepsTextTellsItsKind) {
  for (int kind = 0; kind <= static_cast<int>(StepKind::readingLockBits); ++kind) {
    for (int page : {0, 0x3F, 0xFF}) {
      Step step{static_cast<StepKind>(kind)};
      step.page = page;
      const std::string text = stepText(step);
      EXPECT_EQ(stepKindOf(text), step.kind) << text;
    }
  }
}

TEST(StepTexts, OtherTextsTellNoKind) {
  for (const char* text : {"Test 2/20 (All-ones): Verifying (Page 0x00).",
                           "Operation completed successfully!", "", "Verify failed!"}) {
    EXPECT_EQ(stepKindOf(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace kesto::engine
