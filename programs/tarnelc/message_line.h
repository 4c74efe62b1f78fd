// A message box's caption and text as one line of output, "caption: text", the way the
// library shows its own boxes when no window presents them.
#pragma once

#include <string>

namespace tarnelc {

std::string messageLine(const char* caption, const std::string& text);
// The same with the caption given as a KESTO_TEXT_* id.
std::string messageLine(int captionId, const std::string& text);

// What an answer given by -y says.
constexpr const char* kAnsweredYes = "tarnelc: answered yes (-y)";

// A text of the library with its "%s" replaced by the name.
std::string withName(const char* text, const std::string& name);

}  // namespace tarnelc
