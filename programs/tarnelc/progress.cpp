#include "programs/tarnelc/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

namespace tarnelc {
namespace {

constexpr int kBarWidth = 20;
constexpr int kDefaultColumns = 80;

}  // namespace

int terminalColumns(std::FILE* out) {
  winsize size{};
  if (::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultColumns;
}

std::string stepOf(const std::string& text) {
  const size_t page = text.find(" (Page ");
  if (page == std::string::npos) return text;
  const size_t close = text.find(')', page);
  if (close == std::string::npos) return text.substr(0, page);
  return text.substr(0, page) + text.substr(close + 1);
}

ProgressDisplay::ProgressDisplay(std::FILE* out) : out_(out), terminal_(::isatty(::fileno(out))) {}

void ProgressDisplay::report(const char* text, int percent) {
  if (!running_) {
    running_ = true;
    start_ = std::chrono::steady_clock::now();
    lastStep_.clear();
  }
  percent = std::clamp(percent, 0, 100);
  if (terminal_) {
    redraw(text, percent);
    return;
  }
  const std::string step = stepOf(text);
  if (step == lastStep_) return;
  lastStep_ = step;
  std::fprintf(out_, "%3d%% %s\n", percent, step.c_str());
  std::fflush(out_);
}

void ProgressDisplay::redraw(const std::string& text, int percent) {
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_)
          .count();
  char time[32];
  std::snprintf(time, sizeof time, " %lld:%02lld", static_cast<long long>(elapsed / 60),
                static_cast<long long>(elapsed % 60));
  const int filled = percent * kBarWidth / 100;
  std::string line = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "]";
  char number[8];
  std::snprintf(number, sizeof number, " %3d%% ", percent);
  line += number;
  // The whole line stays within one terminal row, with room for the terminal's echo of
  // ^C, or the carriage return could not take it back.
  const size_t room = static_cast<size_t>(std::max(terminalColumns(out_) - 3, 0));
  const size_t fixed = line.size() + std::char_traits<char>::length(time);
  line += text.substr(0, room > fixed ? room - fixed : 0);
  line += time;
  if (line.size() > room) line.resize(room);
  std::fprintf(out_, "\r%s\033[K", line.c_str());
  std::fflush(out_);
}

void ProgressDisplay::end() {
  if (running_ && terminal_) {
    std::fputc('\n', out_);
    std::fflush(out_);
  }
  running_ = false;
}

}  // namespace tarnelc
