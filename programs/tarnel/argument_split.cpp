#include "programs/tarnel/argument_split.h"

namespace tarnel {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// Ends the argument that begins at start, quoted or not; returns where scanning
// resumes: right after the character that ended it, or at the end of the text.
char* cutArgument(char* start, bool quoted) {
  char* end = start;
  while (*end != '\0' && (quoted ? *end != '"' : !isBlank(*end))) ++end;
  if (*end == '\0') return end;
  *end = '\0';
  return end + 1;
}

}  // namespace

std::optional<int> splitArguments(char* text, ArgumentTable& table) {
  std::size_t count = 0;
  for (;;) {
    while (isBlank(*text)) ++text;
    if (*text == '\0') return static_cast<int>(count);
    if (count == table.size()) return std::nullopt;
    const bool quoted = *text == '"';
    if (quoted) ++text;
    table[count++] = text;
    text = cutArgument(text, quoted);
  }
}

}  // namespace tarnel
