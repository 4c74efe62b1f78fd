#include "programs/tarnelc/message_line.h"

#include "kesto/kesto.h"

namespace tarnelc {

std::string messageLine(const char* caption, const std::string& text) {
  return std::string(caption) + ": " + text;
}

std::string withName(const char* text, const std::string& name) {
  std::string out = text;
  if (const size_t at = out.find("%s"); at != std::string::npos) out.replace(at, 2, name);
  return out;
}

std::string messageLine(int captionId, const std::string& text) {
  return messageLine(kestoRunText(captionId), text);
}

}  // namespace tarnelc
