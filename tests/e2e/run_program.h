// Runs a built program as its user would: with arguments, this process's environment,
// pipes on its standard input, output and error, and its exit status at the end.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kesto::test {

struct ProgramResult {
  int status;  // exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};

class RunningProgram {
 public:
  // Starts arguments[0] with the rest as its arguments.
  explicit RunningProgram(const std::vector<std::string>& arguments);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // The next line of its standard output, without the line break; what is left when
  // it ends first.
  std::string readLine();
  // The same for its standard error.
  std::string readErrorLine();
  // Reads its standard error until text has come after the lines read; false when it
  // ended first. For output that redraws one line in place.
  bool awaitError(const std::string& text);
  pid_t pid() const { return pid_; }
  // Writes text to its standard input, which the program must take before its own output
  // fills the pipes; a program that ended first takes nothing.
  void writeInput(const std::string& text);
  // Closes its standard input, reads the rest of its output and waits for its end.
  // out and err hold all it wrote there, the lines read before included.
  ProgramResult finish();

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string outText_;
  size_t lineStart_ = 0;
  std::string errText_;
  size_t errLineStart_ = 0;
};

// Appends what one read of fd gives; false at its end or on an error.
bool readSome(int fd, std::string& text);

// Runs the program to its end with nothing on its standard input.
ProgramResult runProgram(const std::vector<std::string>& arguments);
// The same with input on its standard input.
ProgramResult runProgram(const std::vector<std::string>& arguments, const std::string& input);

}  // namespace kesto::test
