// One board's run as the production store keeps it, and what a question asks for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kesto::store {

// How a board's run ended.
inline constexpr const char* kPassed = "passed";
inline constexpr const char* kFailed = "failed";
inline constexpr const char* kRefused = "refused";
// The station stopped (killed, powered off) during the board: no run told its end.
inline constexpr const char* kInterrupted = "interrupted";

struct BoardRecord {
  std::string id;       // unique for every board run; a record is stored once under it
  std::string time;     // when the run began, UTC: "2026-12-31T18:03:07.123Z"
  std::string station;  // the station's name
  std::string cable;    // how the board is reached: "parport", "gpio" or "ftdi"
  int port = 0;         // the parallel port's number (1 = LPT1); 0 on another cable
  std::string action;   // "program", "verify", "read", "erase", "test", "info"
  std::string outcome;  // kPassed, kFailed, kRefused, kInterrupted
  int exitCode = 0;     // the exit code a single run would give: 0, 1 or 2
  std::string message;  // the result in words ("Verify failed!")
  std::optional<std::string> series;  // the serial number's series
  std::optional<uint64_t> serial;
  std::optional<std::string> file;        // the image file's name
  std::optional<uint32_t> fileCrc32;      // of the file's bytes
  std::optional<uint32_t> deviceBytes;    // what the board holds (was to hold): its bytes
  std::optional<uint32_t> deviceCrc32;    // and their CRC-32
  std::optional<uint32_t> signature;      // the device's signature byte
  double seconds = 0.0;                   // how long the run took
  std::optional<std::string> firstDifference;  // a failed verify's first byte that differs
};

// Which records a question is about; every field left empty takes all.
struct RecordFilter {
  std::optional<std::string> since;  // records at or after this time (a prefix of the form)
  std::optional<std::string> station;
  std::optional<std::string> series;
  std::optional<uint64_t> serial;
};

}  // namespace kesto::store
