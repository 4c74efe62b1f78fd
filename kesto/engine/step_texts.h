// The texts and percentages that report a session's steps to a progress callback, as
// the user reads them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kesto/engine/session.h"
#include "kesto/kesto.h"

namespace kesto::engine {

// The step's text: "Erasing Memory.", "Programming Memory. (Page 0x03)", and within a
// flash test "Test 2/20 (All-ones): Verifying (Page 0x00).".
std::string stepText(const Step& step);
// The kind of the transaction's step whose text this is (stepText's kind read back);
// none for a text no such step gives (a flash test's, a run's own).
std::optional<StepKind> stepKindOf(std::string_view text);
// Its percentage of the transaction (KESTO_ACTION_*), or within a flash test of the test.
int stepPercent(const Step& step, int action);

// The steps of a transaction (KESTO_ACTION_*) as the C interface's callback takes them.
class CallbackObserver final : public StepObserver {
 public:
  CallbackObserver(KestoProgressCallback callback, int action)
      : callback_(callback), action_(action) {}
  bool step(const Step& step) override;

 private:
  KestoProgressCallback callback_;
  int action_;
};

}  // namespace kesto::engine
