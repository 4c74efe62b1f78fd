// The run's sink on the console: status and result lines on standard output (standard
// error while the image goes there), problems and progress on standard error, questions
// on a terminal's standard input.
#pragma once

#include "programs/tarnelc/output.h"
#include "programs/tarnelc/progress.h"

namespace tarnelc {

class ConsoleOutput : public Output {
 public:
  // quiet leaves out status lines and progress; yes answers every question yes;
  // without terminalQuestions (a station loop) every other question is answered no;
  // imageOnStdout sends the status and result lines to standard error.
  ConsoleOutput(bool quiet, bool yes, bool terminalQuestions, bool imageOnStdout);
  void status(const std::string& line) override;
  void result(const std::string& line) override;
  void problem(const std::string& line) override;
  void progress(const char* text, int percent, double elapsed, double remaining) override;
  void progressEnd() override;
  bool ask(const char* caption, const std::string& question) override;

 private:
  bool quiet_;
  bool yes_;
  bool terminalQuestions_;
  std::FILE* lines_;  // where status and result lines go
  ProgressDisplay display_;
};

}  // namespace tarnelc
