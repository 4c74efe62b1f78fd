// The --log file: one JSON object a line per board and run. Each line is one write() on
// a descriptor opened for appending, so that processes sharing the file never
// interleave their lines.
#pragma once

#include <optional>
#include <string>

#include "kesto/kesto.h"
#include "programs/tarnelc/options.h"
#include "programs/tarnelc/run_view.h"

namespace tarnelc {

class RunLog {
 public:
  RunLog(const Options& options, const std::string& host, const std::string& version)
      : options_(options), host_(host), version_(version) {}
  ~RunLog();
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  // Opens the file (made when absent) for appending; false with errno set when it cannot.
  bool open();
  // What the prepared run's image is, for every record after.
  const std::string& path() const { return options_.logFile; }
  void setImage(const KestoImageFacts& facts) { image_ = facts; }
  // One board's record: the port it was run on, what its run told, how long it took and
  // its exit code. false with errno set when the line was not written whole.
  bool append(const std::string& cable, const BoardFacts& board, double seconds, int exitCode) const;
  // The record's line, without its line break.
  std::string line(const std::string& cable, const BoardFacts& board, double seconds, int exitCode) const;

 private:
  // True when the file's last byte is not a line break.
  bool endsUnfinished() const;
  const Options& options_;
  std::string host_;
  std::string version_;
  std::optional<KestoImageFacts> image_;
  int fd_ = -1;
};

// The board's result as the record names it: "ok", "refused", "no_port", "no_device",
// "verify_failed", "stopped", "port_busy", "no_memory", "not_written" or "failed"; on the
// cable as --cable names it.
const char* resultName(const std::string& cable, const BoardFacts& board);

// The name of this host for the records.
std::string hostName();

}  // namespace tarnelc
