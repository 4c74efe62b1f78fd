// Where tarnelc's lines for one run on one port go: its status and result lines, its
// problems, the transaction's progress and its questions.
#pragma once

#include <string>

namespace tarnelc {

class Output {
 public:
  virtual ~Output() = default;
  // What the run does and finds on its way (port, device); quiet output leaves it out.
  virtual void status(const std::string& line) = 0;
  // The run's outcome, always shown.
  virtual void result(const std::string& line) = 0;
  // Why something failed or was refused, as "caption: text" or "tarnelc: text".
  virtual void problem(const std::string& line) = 0;
  // A report of the transaction or flash test; false asks it to stop.
  virtual bool progress(const char* text, int percent) = 0;
  // The transaction has ended: no more reports of it follow.
  virtual void progressEnd() = 0;
  // A yes/no question with its caption, as the dialog asks it; true for yes.
  virtual bool ask(const char* caption, const std::string& question) = 0;
};

}  // namespace tarnelc
