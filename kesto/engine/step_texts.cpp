#include "kesto/engine/step_texts.h"

#include <cstdio>
#include <iterator>

#include "kesto/engine/flash_passes.h"
#include "kesto/engine/instructions.h"
#include "kesto/kesto.h"

namespace kesto::engine {
namespace {

struct StepText {
  const char* text;   // a page step's up to its page number in two hex digits
  const char* after;  // a page step's after the number; null for the others
};

// Indexed by StepKind.
constexpr StepText kStepTexts[] = {
    {"Checking for device.", nullptr},
    {"Reading signature byte.", nullptr},
    {"Setting write cycle time.", nullptr},
    {"Erasing Memory.", nullptr},
    {"Programming Memory. (Page 0x", ")"},
    {"Verifying (Page 0x", ")."},
    {"Reading (Page 0x", ")."},
    {"Writing lock bits", nullptr},
    {"Reading lock bits.", nullptr},
};
static_assert(std::size(kStepTexts) == static_cast<size_t>(StepKind::readingLockBits) + 1);

// Within one transaction.
int transactionPercent(const Step& step, int action) {
  const int pages = step.pages > 0 ? step.pages : 1;
  const bool programs = (action & KESTO_ACTION_PROGRAM) != 0;
  switch (step.kind) {
    case StepKind::erasing:
      return 1;
    case StepKind::programmingPage:
      return 10 + step.pagesDone * ((action & KESTO_ACTION_VERIFY) != 0 ? 50 : 90) / pages;
    case StepKind::verifyingPage:
      return programs ? 60 + step.pagesDone * 40 / pages : step.pagesDone * 100 / pages;
    case StepKind::readingPage:
      return step.page * 100 / kPageCount;
    case StepKind::writingLockBits:
    case StepKind::readingLockBits:
      return 100;
    default:
      return 0;
  }
}

}  // namespace

std::optional<StepKind> stepKindOf(std::string_view text) {
  for (size_t kind = 0; kind < std::size(kStepTexts); ++kind) {
    if (text.starts_with(kStepTexts[kind].text)) return static_cast<StepKind>(kind);
  }
  return std::nullopt;
}

std::string stepText(const Step& step) {
  const StepText& entry = kStepTexts[static_cast<size_t>(step.kind)];
  char text[256];
  if (entry.after != nullptr) {
    std::snprintf(text, sizeof text, "%s%02X%s", entry.text, static_cast<unsigned>(step.page),
                  entry.after);
  } else {
    std::snprintf(text, sizeof text, "%s", entry.text);
  }
  if (step.passes == 0) return text;
  char line[512];
  std::snprintf(line, sizeof line, "Test %d/%d (%s): %s", step.pass + 1, step.passes,
                patternName(passPattern(step.pass, step.passes)), text);
  return line;
}

int stepPercent(const Step& step, int action) {
  const int percent = transactionPercent(step, action);
  if (step.passes == 0) return percent;
  return (step.pass * 100 + percent) / step.passes;
}

bool CallbackObserver::step(const Step& step) {
  return callback_(stepText(step).c_str(), stepPercent(step, action_)) != 0;
}

}  // namespace kesto::engine
