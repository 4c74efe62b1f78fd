#include "tests/support/bound_by_permissions.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace kesto::test {
namespace {

constexpr uid_t kNobody = 65534;

// Hands the folder and all it holds to nobody; links themselves, not what they name.
bool handToNobody(const std::string& folder) {
  std::error_code error;
  if (::lchown(folder.c_str(), kNobody, kNobody) != 0) return false;
  for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (::lchown(it->path().c_str(), kNobody, kNobody) != 0) return false;
  }
  return !error;
}

}  // namespace

bool boundRunsAsNobody() {
  return ::geteuid() == 0;
}

uid_t boundUser() {
  return boundRunsAsNobody() ? kNobody : ::geteuid();
}

int runBoundByPermissions(const std::string& folder, const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (boundRunsAsNobody() &&
        (!handToNobody(folder) || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
         ::setresuid(kNobody, kNobody, kNobody) != 0)) {
      ::_exit(99);
    }
    ::_exit(body());
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::vector<std::string> boundByPermissions(const std::string& folder) {
  if (!boundRunsAsNobody()) return {};
  if (!handToNobody(folder)) return {"/bin/false"};
  const std::string id = std::to_string(kNobody);
  return {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"};
}

}  // namespace kesto::test
