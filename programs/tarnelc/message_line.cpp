/*
 * Joins a caption and a text; the caption must not be null.
 */
#include "programs/tarnelc/message_line.h"

namespace tarnelc {

std::string messageLine(const char* caption, const std::string& text) {
  return std::string(caption) + ": " + text;
}

}  // namespace tarnelc
