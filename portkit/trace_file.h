// The virtual port's trace for test equipment: every register access while the port
// is open, appended to a file one a line as
//   <nanoseconds since the port opened> <W|R><register offset 0, 1 or 2> <value, 2 hex>
// for example "123456 W0 C9". Lines are buffered and written whole, so that several
// ports appending to one file never split a line. It records; it never changes what
// the device sees.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kesto::portkit {

class TraceFile {
 public:
  // Opens path for appending (made when missing); null with the reason in error.
  static std::unique_ptr<TraceFile> open(const std::string& path, uint64_t startNs,
                                         std::string& error);
  ~TraceFile();  // writes what is left
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  void write(unsigned offset, uint8_t value, uint64_t timeNs) {
    record('W', offset, value, timeNs);
  }
  void read(unsigned offset, uint8_t value, uint64_t timeNs) { record('R', offset, value, timeNs); }

 private:
  TraceFile(std::string path, int fd, uint64_t startNs);
  void record(char kind, unsigned offset, uint8_t value, uint64_t timeNs);
  void flush();

  std::string path_;
  int fd_;
  uint64_t startNs_;
  std::string buffer_;
  bool failed_ = false;
};

}  // namespace kesto::portkit
