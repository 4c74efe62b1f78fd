#include "programs/tarnelc/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tarnelc {

void holdClosedStandardDescriptors() {
  constexpr struct {
    int fd;
    int heldAs;
  } kStandard[] = {
      {STDIN_FILENO, O_WRONLY}, {STDOUT_FILENO, O_RDONLY}, {STDERR_FILENO, O_RDONLY}};
  for (const auto& standard : kStandard) {
    if (::fcntl(standard.fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor: this one, since the ones below it are open or held.
    const int held = ::open("/dev/null", standard.heldAs);
    // Without /dev/null no descriptor can be kept from the files tarnelc opens.
    if (held != standard.fd) std::_Exit(1);
  }
}

}  // namespace tarnelc
