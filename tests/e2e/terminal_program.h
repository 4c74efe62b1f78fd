// A program run with its standard error, and if asked its standard input, on a
// pseudo-terminal of a given width, its standard output on a pipe: what a user at a
// terminal sees of it, byte for byte.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kesto::test {

class TerminalProgram {
 public:
  TerminalProgram(const std::vector<std::string>& command, unsigned short columns,
                  bool inputOnTerminal);
  ~TerminalProgram();
  TerminalProgram(const TerminalProgram&) = delete;
  TerminalProgram& operator=(const TerminalProgram&) = delete;

  // Reads the terminal until it shows text; false when it ends first.
  bool waitFor(const std::string& text);
  pid_t pid() const { return pid_; }
  void type(const std::string& text) const;

  struct Result {
    int status;
    std::string terminal;
    std::string out;
  };
  Result finish();

 private:
  // False once every holder of the terminal's other side has closed it.
  bool readTerminal();

  pid_t pid_ = -1;
  int master_ = -1;
  int out_ = -1;
  std::string terminal_;
};

}  // namespace kesto::test
