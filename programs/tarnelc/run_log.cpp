#include "programs/tarnelc/run_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "programs/tarnelc/boards.h"

namespace tarnelc {
namespace {

constexpr struct {
  Action action;
  const char* name;
} kActionNames[] = {
    {Action::kProgram, "program"}, {Action::kErase, "erase"},    {Action::kVerify, "verify"},
    {Action::kRead, "read"},       {Action::kFlashTest, "test"}, {Action::kDeviceInfo, "info"},
};

const char* actionName(Action action) {
  for (const auto& entry : kActionNames) {
    if (entry.action == action) return entry.name;
  }
  return "";
}

// The time now as the store writes it.
std::string utcNow() {
  char text[KESTO_UTC_TIME_SIZE];
  kestoUtcTime(text);
  return text;
}

// A failed run's result by the result code it ended with; a device run that succeeded
// but failed the run kept nothing of it (a read's file not written).
constexpr struct {
  uint32_t code;
  const char* name;
} kFailureNames[] = {
    {KESTO_RESULT_STOPPED, "stopped"},         {KESTO_RESULT_NO_MEMORY, "no_memory"},
    {KESTO_RESULT_PORT_BUSY, "port_busy"},     {KESTO_RESULT_VERIFY_FAILED, "verify_failed"},
    {KESTO_RESULT_NO_DEVICE, "no_device"},     {KESTO_RESULT_SUCCESS, "not_written"},
};

std::string hexText(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
  return text;
}

}  // namespace

const char* resultName(const std::string& cable, const BoardFacts& board) {
  if (board.outcome == KESTO_RUN_SUCCEEDED) return "ok";
  if (board.outcome == KESTO_RUN_REFUSED) return "refused";
  // Only a parallel port has an address; a board on another cable never has one.
  if (board.base == 0 && lptPort(cable)) return "no_port";
  for (const auto& entry : kFailureNames) {
    if (entry.code == board.code) return entry.name;
  }
  return "failed";
}

std::string hostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

RunLog::~RunLog() {
  if (fd_ >= 0) ::close(fd_);
}

bool RunLog::open() {
  // Open for reading as well where it may be, to see how the file ends.
  constexpr int kFlags = O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY;
  fd_ = ::open(options_.logFile.c_str(), O_RDWR | kFlags, 0644);
  if (fd_ < 0 && errno == EACCES) fd_ = ::open(options_.logFile.c_str(), O_WRONLY | kFlags, 0644);
  return fd_ >= 0;
}

bool RunLog::endsUnfinished() const {
  struct stat st {};
  char last = '\n';
  return ::fstat(fd_, &st) == 0 && st.st_size > 0 && ::pread(fd_, &last, 1, st.st_size - 1) == 1 &&
         last != '\n';
}

std::string RunLog::line(const std::string& cable, const BoardFacts& board, double seconds, int exitCode) const {
  const bool withFile = options_.hexFileGiven;
  // A read's image is the one it wrote, a board's the one it was given.
  const std::optional<KestoImageFacts>& image = board.written      ? board.written
                                                : board.programmed ? board.programmed
                                                                   : image_;
  nlohmann::ordered_json record = {
      {"time", utcNow()},
      {"program", "tarnelc"},
      {"version", version_},
      {"station", options_.station.empty() ? host_ : options_.station},
      {"host", host_},
      {"port", lptPort(cable) ? nlohmann::ordered_json(*lptPort(cable))
                              : nlohmann::ordered_json(nullptr)},
      {"cable", cable},
      {"base", board.base != 0
                   ? nlohmann::ordered_json(hexText(static_cast<uint32_t>(board.base), 3))
                   : nlohmann::ordered_json(nullptr)},
      {"signature",
       board.signature ? nlohmann::ordered_json(hexText(*board.signature, 2)) : nullptr},
      {"device", board.device.empty() ? nlohmann::ordered_json(nullptr)
                                      : nlohmann::ordered_json(board.device)},
      {"action", actionName(options_.action)},
      {"file",
       withFile ? nlohmann::ordered_json(options_.hexFile) : nlohmann::ordered_json(nullptr)},
      {"format",
       image ? nlohmann::ordered_json(formatName(image->format)) : nlohmann::ordered_json(nullptr)},
      {"bytes", image ? nlohmann::ordered_json(image->bytes) : nlohmann::ordered_json(nullptr)},
      {"crc32",
       image ? nlohmann::ordered_json(hexText(image->crc32, 8)) : nlohmann::ordered_json(nullptr)},
      {"serial",
       board.serial ? nlohmann::ordered_json(*board.serial) : nlohmann::ordered_json(nullptr)},
      {"lock_flags", options_.lockFlags},
      {"spi_hz", board.spiHz ? nlohmann::ordered_json(*board.spiHz) : nullptr},
      {"seconds", static_cast<double>(static_cast<long long>(seconds * 1000.0 + 0.5)) / 1000.0},
      {"result", resultName(cable, board)},
      {"code", board.code != 0 ? nlohmann::ordered_json(hexText(board.code, 8))
                               : nlohmann::ordered_json(nullptr)},
      {"message", board.message},
      {"exit", exitCode},
  };
  // Names and messages are passed on as they are, broken UTF-8 replaced.
  return record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool RunLog::append(const std::string& cable, const BoardFacts& board, double seconds, int exitCode) const {
  // A line left unfinished (a full disk cut a record short, a file that ends without a
  // line break) is closed first: a record never continues a line it did not start.
  const std::string text =
      (endsUnfinished() ? "\n" : "") + line(cable, board, seconds, exitCode) + "\n";
  ssize_t written = 0;
  do {
    written = ::write(fd_, text.data(), text.size());
  } while (written < 0 && errno == EINTR);
  if (written >= 0 && static_cast<size_t>(written) != text.size()) errno = ENOSPC;
  return written >= 0 && static_cast<size_t>(written) == text.size();
}

}  // namespace tarnelc
