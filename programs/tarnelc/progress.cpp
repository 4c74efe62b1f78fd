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

std::string timesText(double elapsed, double remaining) {
  const auto minutes = [](double seconds) {
    const long long whole = static_cast<long long>(std::max(seconds, 0.0) + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return std::string(text);
  };
  std::string text = " " + minutes(elapsed);
  if (remaining >= 0.0) text += ", " + minutes(remaining) + " left";
  return text;
}

ProgressDisplay::ProgressDisplay(std::FILE* out) : out_(out), terminal_(::isatty(::fileno(out))) {}

void ProgressDisplay::report(const char* text, int percent, double elapsed, double remaining) {
  if (!running_) {
    running_ = true;
    lastStep_.clear();
  }
  percent = std::clamp(percent, 0, 100);
  if (terminal_) {
    redraw(text, percent, timesText(elapsed, remaining));
    return;
  }
  const std::string step = stepOf(text);
  if (step == lastStep_) return;
  lastStep_ = step;
  std::fprintf(out_, "%3d%% %s\n", percent, step.c_str());
  std::fflush(out_);
}

void ProgressDisplay::redraw(const std::string& text, int percent, const std::string& times) {
  const int filled = percent * kBarWidth / 100;
  std::string line = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "]";
  char number[8];
  std::snprintf(number, sizeof number, " %3d%% ", percent);
  line += number;
  // The whole line stays within one terminal row, with room for the terminal's echo of
  // ^C, or the carriage return could not take it back.
  const size_t room = static_cast<size_t>(std::max(terminalColumns(out_) - 3, 0));
  // A narrow row keeps the time gone and leaves out the time left.
  const std::string shown =
      line.size() + times.size() > room ? times.substr(0, times.find(',')) : times;
  const size_t fixed = line.size() + shown.size();
  line += text.substr(0, room > fixed ? room - fixed : 0);
  line += shown;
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
