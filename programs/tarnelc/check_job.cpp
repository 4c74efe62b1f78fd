#include "programs/tarnelc/check_job.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "kesto/kesto.h"
#include "programs/tarnelc/boards.h"
#include "programs/tarnelc/gang.h"
#include "programs/tarnelc/ports.h"

namespace tarnelc {

std::string appendProblem(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    ::close(fd);
    return {};
  }
  if (errno != ENOENT) return std::strerror(errno);
  std::string folder = std::filesystem::path(path).parent_path().string();
  if (folder.empty()) folder = ".";
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return "its folder " + folder + ": " + std::strerror(errno);
  }
  return {};
}

ExitCode checkPorts(const Options& options, Output& console) {
  // The library has told why when the port driver does not open.
  if (!kestoInit()) return kBadInput;
  bool there = true;
  if (!options.cables.empty()) {
    // Only the parallel ports among the cables are looked for; no other cable is touched.
    for (const std::string& cable : options.cables) {
      const std::optional<int> port = lptPort(cable);
      if (!port || kestoGetClaimedPortBase(*port) != 0) continue;
      console.problem("tarnelc: " + boardName(cable) +
                      ": no port claimed there (tarnelc -L lists them)");
      there = false;
    }
  } else if (options.onSeveralPorts()) {
    const std::vector<int> ports = gangPorts(options);
    if (ports.empty()) console.problem("tarnelc: -l all: no parallel port found");
    there = !ports.empty();
    for (const int port : ports) {
      if (kestoGetClaimedPortBase(port) != 0) continue;
      console.problem("tarnelc: LPT" + std::to_string(port) +
                      ": no port claimed there (tarnelc -L lists them)");
      there = false;
    }
  } else {
    there = portToRun(options, console).has_value();
  }
  const bool released = kestoRelease() != 0;
  if (!there || !released) return kBadInput;
  console.result("Check passed: nothing refused, the device was not touched");
  return kSuccess;
}

}  // namespace tarnelc
