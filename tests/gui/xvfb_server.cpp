#include "tests/gui/xvfb_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace kesto::test {
namespace {

constexpr int kDisplayFd = 3;  // where the server writes its display number

// What GTK needs to take the X server and nothing else: no Wayland, no
// accessibility bus, settings in memory rather than the user's.
void pointToolkitAt(const std::string& display) {
  setenv("DISPLAY", display.c_str(), 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  setenv("GDK_BACKEND", "x11", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  unsetenv("WAYLAND_DISPLAY");
}

// The display number the server writes once it accepts clients; empty at its end.
std::string readDisplayNumber(int fd) {
  std::string number;
  char c;
  for (;;) {
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') return number;
    number += c;
  }
}

}  // namespace

XvfbServer::XvfbServer() {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], kDisplayFd);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> arguments = {"Xvfb",      "-displayfd", std::to_string(kDisplayFd),
                                        "-screen",   "0",          "1280x1024x24",
                                        "-nolisten", "tcp"};
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  if (spawned != 0) {
    ADD_FAILURE() << "Xvfb: " << std::strerror(spawned);
    pid_ = -1;
    ::close(pipe[0]);
    return;
  }
  const std::string number = readDisplayNumber(pipe[0]);
  ::close(pipe[0]);
  if (number.empty()) {
    ADD_FAILURE() << "Xvfb ended without a display";
    return;
  }
  display_ = ":" + number;
  pointToolkitAt(display_);
}

XvfbServer::~XvfbServer() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  unsetenv("DISPLAY");
}

void forgetDisplay() {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  setenv("GDK_BACKEND", "x11", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
}

}  // namespace kesto::test
