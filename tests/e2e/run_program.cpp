/*
 * Runs a child process with its standard streams on pipes and collects its output and exit status.
 * The constructor spawns it; the line readers and awaitError pull output on demand into buffers
 * that keep everything, so finish still returns the whole text after lines were taken. finish
 * closes the input, drains both outputs, then reaps the child; the destructor calls it if that has
 * not happened.
 */
#include "tests/e2e/run_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace kesto::test {
namespace {

// Leaves -1 behind, so closing twice is harmless and loops can test whether a pipe is open.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The next line of what fd gives, read into text from start on.
std::string nextLine(int fd, std::string& text, size_t& start) {
  for (;;) {
    const size_t end = text.find('\n', start);
    if (end != std::string::npos) {
      std::string line = text.substr(start, end - start);
      start = end + 1;
      return line;
    }
    // At the end of the stream an unfinished last line is returned as it is; later calls give an
    // empty string, just like a blank line.
    if (fd < 0 || !readSome(fd, text)) {
      std::string rest = text.substr(start);
      start = text.size();
      return rest;
    }
  }
}

}  // namespace

bool readSome(int fd, std::string& text) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.append(buffer, static_cast<size_t>(n));
    return true;
  }
}

RunningProgram::RunningProgram(const std::vector<std::string>& arguments) {
  int in[2], out[2], err[2];
  // Close-on-exec keeps these descriptors out of the child, which would otherwise hold its own
  // input's write end and never see it close; the dup2 copies on 0, 1 and 2 stay open.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
  if (spawned != 0) {
    ADD_FAILURE() << arguments[0] << ": " << std::strerror(spawned);
    pid_ = -1;
  }
}

RunningProgram::~RunningProgram() {
  if (pid_ >= 0) finish();
  closeFd(in_);
  closeFd(out_);
  closeFd(err_);
}

std::string RunningProgram::readLine() {
  return nextLine(out_, outText_, lineStart_);
}

std::string RunningProgram::readErrorLine() {
  return nextLine(err_, errText_, errLineStart_);
}

// Searches past the lines readErrorLine took and does not consume the match; false means the
// stream ended first.
bool RunningProgram::awaitError(const std::string& text) {
  while (errText_.find(text, errLineStart_) == std::string::npos) {
    if (err_ < 0 || !readSome(err_, errText_)) return false;
  }
  return true;
}

void RunningProgram::writeInput(const std::string& text) {
  // A program that ends without reading raises SIGPIPE here: blocked, and taken away
  // again, so that only the write fails.
  sigset_t pipe;
  sigset_t before;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &before);
  for (size_t done = 0; in_ >= 0 && done < text.size();) {
    const ssize_t n = ::write(in_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const timespec now{};
  while (sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

ProgramResult RunningProgram::finish() {
  closeFd(in_);
  ProgramResult result{-1, {}, {}};
  // Both pipes at once, so that a full one never stalls the program.
  while (out_ >= 0 || err_ >= 0) {
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // A hang-up can arrive without POLLIN, so any event leads to a read, whose end of file closes
    // the pipe; poll ignores an entry of -1.
    if (fds[0].revents != 0 && !readSome(out_, outText_)) closeFd(out_);
    if (fds[1].revents != 0 && !readSome(err_, errText_)) closeFd(err_);
  }
  if (pid_ >= 0) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // An exit with code 2 gives 2; death by a signal gives -1, as does a failed spawn.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
  }
  result.out = outText_;
  result.err = errText_;
  return result;
}

ProgramResult runProgram(const std::vector<std::string>& arguments) {
  RunningProgram program(arguments);
  return program.finish();
}

ProgramResult runProgram(const std::vector<std::string>& arguments, const std::string& input) {
  RunningProgram program(arguments);
  program.writeInput(input);
  return program.finish();
}

}  // namespace kesto::test
