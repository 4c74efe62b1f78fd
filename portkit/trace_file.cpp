#include "portkit/trace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kesto::portkit {
namespace {

// Written out in pieces of about this size, always at a line end.
constexpr size_t kFlushSize = size_t{1} << 16;
constexpr char kDigits[] = "0123456789ABCDEF";

}  // namespace

std::unique_ptr<TraceFile> TraceFile::open(const std::string& path, uint64_t startNs,
                                           std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = "cannot open the port trace file \"" + path + "\": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<TraceFile>(new TraceFile(path, fd, startNs));
}

TraceFile::TraceFile(std::string path, int fd, uint64_t startNs)
    : path_(std::move(path)), fd_(fd), startNs_(startNs) {
  buffer_.reserve(kFlushSize + 64);
}

TraceFile::~TraceFile() {
  flush();
  ::close(fd_);
}

void TraceFile::record(char kind, unsigned offset, uint8_t value, uint64_t timeNs) {
  char line[40];
  const int n = std::snprintf(line, sizeof line, "%llu %c%u %c%c\n",
                              static_cast<unsigned long long>(timeNs - startNs_), kind, offset,
                              kDigits[value >> 4], kDigits[value & 0xF]);
  buffer_.append(line, static_cast<size_t>(n));
  if (buffer_.size() >= kFlushSize) flush();
}

// One write of whole lines (O_APPEND); a failure is told once and ends the trace.
void TraceFile::flush() {
  size_t done = 0;
  while (!failed_ && done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::fprintf(stderr, "kesto: the port trace file \"%s\" cannot be written: %s\n",
                   path_.c_str(), std::strerror(errno));
      failed_ = true;
      break;
    }
    done += static_cast<size_t>(n);
  }
  buffer_.clear();
}

}  // namespace kesto::portkit
