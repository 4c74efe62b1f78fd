// A message box's caption and text as one line of output, "caption: text", the way the
// library shows its own boxes when no window presents them.
#pragma once

#include <string>

namespace tarnelc {

std::string messageLine(const char* caption, const std::string& text);

// What an answer given by -y says.
constexpr const char* kAnsweredYes = "tarnelc: answered yes (-y)";
// What a station loop answers without -y: it never waits for anyone at the terminal.
constexpr const char* kLoopAnswersNo =
    "tarnelc: answered no: a station loop asks nothing (-y answers yes)";

}  // namespace tarnelc
