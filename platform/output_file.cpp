#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/atomic_file.h"
#include "platform/descriptor_io.h"
#include "platform/file_kind.h"

namespace kesto::platform {
namespace {

bool writtenAsOpened(mode_t mode) {
  return S_ISFIFO(mode) || S_ISCHR(mode);
}

// Opened as it is and written; a regular file is emptied first and synced after, so a
// failure part of the way loses its old content, as with any plain write.
OutputResult writeInPlace(const std::string& path, const void* data, size_t size,
                          std::string& cause) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    cause = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return OutputResult::kNotOpened;
  }
  // What was opened may have been put there after the look.
  if (!S_ISREG(st.st_mode) && !writtenAsOpened(st.st_mode)) {
    cause = notRegularCause(st.st_mode);
    ::close(fd);
    return OutputResult::kNotOpened;
  }
  const bool regular = S_ISREG(st.st_mode);
  const bool written = (!regular || ::ftruncate(fd, 0) == 0) && writeWhole(fd, data, size) &&
                       (!regular || ::fsync(fd) == 0);
  if (!written) cause = std::strerror(errno);
  if (::close(fd) != 0 && written) {
    cause = std::strerror(errno);
    return OutputResult::kNotWritten;
  }
  return written ? OutputResult::kWritten : OutputResult::kNotWritten;
}

}  // namespace

OutputResult writeOutputFile(const std::string& path, const void* data, size_t size, mode_t mode,
                             std::string& cause) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || writtenAsOpened(st.st_mode))) {
    if (const std::string problem = outputProblem(path); !problem.empty()) {
      cause = problem;
      return OutputResult::kNotOpened;
    }
    if (writtenAsOpened(st.st_mode) || !replaceProblem(path).empty()) {
      return writeInPlace(path, data, size, cause);
    }
  }
  AtomicFile file(path, mode, true, Links::kFollow);
  if (!file.open()) {
    cause = file.cause();
    return OutputResult::kNotOpened;
  }
  if (!file.write(data, size) || !file.commit()) {
    cause = file.cause();
    return OutputResult::kNotWritten;
  }
  return OutputResult::kWritten;
}

}  // namespace kesto::platform
