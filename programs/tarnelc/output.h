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
  // The whole run's progress (the library's share done, never going back) with the
  // step's text, the seconds gone and the seconds left (below zero while unknown).
  virtual void progress(const char* text, int percent, double elapsed, double remaining) = 0;
  // The transaction has ended: no more reports of it follow.
  virtual void progressEnd() = 0;
  // A yes/no question with its caption, as the dialog asks it; true for yes.
  virtual bool ask(const char* caption, const std::string& question) = 0;
};

}  // namespace tarnelc
