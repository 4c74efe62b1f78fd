#include "launcher/tarnelc/message_line.h"

#include "kesto/kesto.h"

namespace tarnelc {

std::string messageLine(const char* caption, const std::string& text) {
  return std::string(caption) + ": " + text;
}

std::string messageLine(int captionId, const std::string& text) {
  return messageLine(kestoRunText(captionId), text);
}

}  // namespace tarnelc
