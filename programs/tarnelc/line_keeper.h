// Lines of a board's run held back until they may be shown (a gang shows its ports' lines
// when every run has ended, a station of several the lines of a board with its board's
// line), each with its stream and every line after its board's name.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tarnelc {

// Every line of text after prefix ("LPT2: "): no line of a message goes without it.
std::string prefixed(const std::string& prefix, const std::string& text);

class LineKeeper {
 public:
  // prefix: "LPT2: " for one of several boards, else empty.
  explicit LineKeeper(std::string prefix = "") : prefix_(std::move(prefix)) {}

  void keep(std::FILE* stream, const std::string& text);
  // The text on its stream now, after the prefix.
  void show(std::FILE* stream, const std::string& text) const;
  // The kept lines in the order they came, each on its stream; then none are kept.
  void showKept();

 private:
  struct Line {
    std::FILE* stream;
    std::string text;
  };
  const std::string prefix_;
  std::vector<Line> kept_;
};

}  // namespace tarnelc
