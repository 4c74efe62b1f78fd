#include "programs/tarnelc/console_output.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>

#include "programs/tarnelc/message_line.h"
#include "programs/tarnelc/output_check.h"

namespace tarnelc {
namespace {

void printLine(std::FILE* out, const std::string& line) {
  std::fprintf(out, "%s\n", line.c_str());
  flushStream(out);
}

// One line from standard input; false at its end or when Ctrl-C interrupts the wait.
bool readAnswer(std::string& answer) {
  char buffer[64];
  if (std::fgets(buffer, sizeof buffer, stdin) == nullptr) return false;
  answer = buffer;
  return true;
}

}  // namespace

ConsoleOutput::ConsoleOutput(bool quiet, bool yes, bool terminalQuestions, bool imageOnStdout)
    : quiet_(quiet),
      yes_(yes),
      terminalQuestions_(terminalQuestions),
      lines_(imageOnStdout ? stderr : stdout),
      display_(stderr) {}

void ConsoleOutput::status(const std::string& line) {
  if (!quiet_) printLine(lines_, line);
}

void ConsoleOutput::result(const std::string& line) {
  printLine(lines_, line);
}

void ConsoleOutput::problem(const std::string& line) {
  printLine(stderr, line);
}

void ConsoleOutput::progress(const char* text, int percent, double elapsed, double remaining) {
  if (!quiet_) display_.report(text, percent, elapsed, remaining);
}

void ConsoleOutput::progressEnd() {
  display_.end();
}

bool ConsoleOutput::ask(const char* caption, const std::string& question) {
  printLine(stderr, messageLine(caption, question));
  if (yes_) {
    printLine(stderr, kAnsweredYes);
    return true;
  }
  if (!terminalQuestions_) {
    printLine(stderr, kLoopAnswersNo);
    return false;
  }
  if (!::isatty(STDIN_FILENO)) {
    printLine(stderr, "tarnelc: answered no: standard input is not a terminal (-y answers yes)");
    return false;
  }
  std::fputs("[y/N] ", stderr);
  std::fflush(stderr);
  std::string answer;
  if (!readAnswer(answer)) {
    std::fputc('\n', stderr);
    return false;
  }
  return !answer.empty() && std::tolower(static_cast<unsigned char>(answer[0])) == 'y';
}

}  // namespace tarnelc
