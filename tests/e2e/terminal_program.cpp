#include "tests/e2e/terminal_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tests/e2e/run_program.h"

extern char** environ;

namespace kesto::test {

TerminalProgram::TerminalProgram(const std::vector<std::string>& command, unsigned short columns,
                                 bool inputOnTerminal) {
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  int slave = -1;
  int out[2];
  if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0 || ::pipe(out) != 0) {
    ADD_FAILURE() << "openpty: " << std::strerror(errno);
    return;
  }
  // Bytes as written, so that the test sees each carriage return and line feed.
  termios mode{};
  ::tcgetattr(slave, &mode);
  ::cfmakeraw(&mode);
  ::tcsetattr(slave, TCSANOW, &mode);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  ::fcntl(out[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(out[1], F_SETFD, FD_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (inputOnTerminal) {
    posix_spawn_file_actions_adddup2(&actions, slave, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, slave, 2);
  std::vector<char*> argv;
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(slave);
  ::close(out[1]);
  out_ = out[0];
  if (spawned != 0) {
    ADD_FAILURE() << argv[0] << ": " << std::strerror(spawned);
    pid_ = -1;
  }
}

TerminalProgram::~TerminalProgram() {
  if (master_ >= 0) ::close(master_);
  if (out_ >= 0) ::close(out_);
}

bool TerminalProgram::waitFor(const std::string& text) {
  while (terminal_.find(text) == std::string::npos) {
    if (!readTerminal()) return false;
  }
  return true;
}

void TerminalProgram::type(const std::string& text) const {
  EXPECT_EQ(::write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

TerminalProgram::Result TerminalProgram::finish() {
  while (readTerminal()) {
  }
  std::string out;
  while (readSome(out_, out)) {
  }
  int status = 0;
  if (pid_ >= 0) ::waitpid(pid_, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, terminal_, out};
}

bool TerminalProgram::readTerminal() {
  return readSome(master_, terminal_);
}

}  // namespace kesto::test
