#include "programs/tarnelc/output_check.h"

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace tarnelc {
namespace {

// errno of the first failed flush of standard output; 0 while none failed.
std::atomic<int> lostOutput{0};

void keepLoss(int error) {
  int none = 0;
  lostOutput.compare_exchange_strong(none, error != 0 ? error : EIO);
}

}  // namespace

void flushStream(std::FILE* stream) {
  errno = 0;
  if (std::fflush(stream) != 0 && stream == stdout) keepLoss(errno);
}

void writeOutput(const std::string& text) {
  errno = 0;
  if (std::fputs(text.c_str(), stdout) == EOF) keepLoss(errno);
}

ExitCode checkOutput(ExitCode code, ExitCode failure) {
  // A standard output closed before the start, held unwritable since, takes nothing and
  // loses nothing.
  const int access = ::fcntl(STDOUT_FILENO, F_GETFL) & O_ACCMODE;
  if (access != O_WRONLY && access != O_RDWR) return code;
  flushStream(stdout);
  // Lost where nobody looked at the flush.
  if (std::ferror(stdout) != 0) keepLoss(EIO);
  errno = 0;
  if (std::fclose(stdout) != 0) keepLoss(errno);
  const int error = lostOutput.load();
  if (error == 0) return code;
  std::fprintf(stderr, "tarnelc: cannot write standard output: %s\n", std::strerror(error));
  return code != kSuccess ? code : failure;
}

}  // namespace tarnelc
