#include "programs/tarnelc/line_keeper.h"

#include "programs/tarnelc/output_check.h"

namespace tarnelc {

std::string prefixed(const std::string& prefix, const std::string& text) {
  if (prefix.empty()) return text;
  std::string lines;
  for (size_t start = 0;;) {
    const size_t end = text.find('\n', start);
    lines += prefix + text.substr(start, end - start);
    if (end == std::string::npos) return lines;
    lines += '\n';
    start = end + 1;
  }
}

void LineKeeper::keep(std::FILE* stream, const std::string& text) {
  kept_.push_back({stream, prefixed(prefix_, text)});
}

void LineKeeper::show(std::FILE* stream, const std::string& text) const {
  std::fprintf(stream, "%s\n", prefixed(prefix_, text).c_str());
  flushStream(stream);
}

void LineKeeper::showKept() {
  for (const Line& line : kept_) {
    std::fprintf(line.stream, "%s\n", line.text.c_str());
    flushStream(line.stream);
  }
  kept_.clear();
}

}  // namespace tarnelc
