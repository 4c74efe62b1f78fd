// Texts made from printf-style formats, checked by the compiler where they are made:
// formatText against its arguments, a NamedText for its one place of a name.
#pragma once

#include <string>

namespace kesto::platform {

// The format filled in with its arguments, of any length.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A message text with exactly one "%s", for a name, and no other directive. Only a text
// known when the program is compiled can be one, and one that breaks the rule does not
// compile.
class NamedText {
 public:
  consteval NamedText(const char* text) : text_(text) {  // NOLINT: made from the literal
    int names = 0;
    for (const char* c = text; *c != '\0'; ++c) {
      if (*c != '%') continue;
      if (c[1] != 's') throw "a named text has no directive but its one %s";
      ++names;
      ++c;
    }
    if (names != 1) throw "a named text has exactly one %s";
  }
  const char* text() const { return text_; }
  // The text with the name in its place.
  std::string with(const std::string& name) const;

 private:
  const char* text_;
};

}  // namespace kesto::platform
