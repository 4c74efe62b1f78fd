// A doctor's findings as a test sees them: kept by the doctor's callback, looked up by
// check, severity and part of the text, and told whole for a failure's message.
#pragma once

#include <string>
#include <vector>

#include "kesto/kesto.h"

namespace kesto::test {

struct Seen {
  int check;
  int severity;
  std::string text;
  std::string fix;
};

// The doctor's callback; context is a std::vector<Seen>.
inline void record(const KestoFinding* finding, void* context) {
  static_cast<std::vector<Seen>*>(context)->push_back(
      {finding->check, finding->severity, finding->text, finding->fix});
}

// The finding of that check and severity whose text holds part, or null.
inline const Seen* found(const std::vector<Seen>& seen, int check, int severity,
                         const std::string& part) {
  for (const Seen& s : seen) {
    if (s.check == check && s.severity == severity && s.text.find(part) != std::string::npos) {
      return &s;
    }
  }
  return nullptr;
}

// Every finding, a line each: "check/severity text".
inline std::string told(const std::vector<Seen>& seen) {
  std::string text;
  for (const Seen& s : seen) {
    text += std::to_string(s.check) + "/" + std::to_string(s.severity) + " " + s.text + "\n";
  }
  return text;
}

}  // namespace kesto::test
