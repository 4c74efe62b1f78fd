// What a store's backend does, behind one interface: each backend (SQLite, PostgreSQL)
// lives in a module of its own that the library opens when a store of its kind is used,
// so that neither the library nor the programs link a database client.
//
// The module exports one C function, kestoStoreBackend, handing out the table below;
// all else crosses as objects with virtual functions. Module and library are built
// together from this tree, of one version, which the entry checks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kesto/store/board_record.h"

namespace kesto::store {

// The schema the program knows. An older store is upgraded to it in one transaction;
// a newer one is refused.
inline constexpr int kSchemaVersion = 1;

// A number a station holds: taken for a board whose end was not yet told.
struct TakenNumber {
  uint64_t number = 0;
  std::string time;  // when it was taken
  std::string host;  // the host and process that took it
  long pid = 0;
};

// A series' numbers: the first, the next new one, and the given back (free) ones.
struct SeriesState {
  uint64_t start = 0;
  uint64_t next = 0;
  std::vector<uint64_t> free;
  std::vector<uint64_t> used;
  std::vector<TakenNumber> taken;
};

enum class SeriesCheck { kReady, kMissing, kOtherStart, kFailed };

// One open store. Every call is one transaction; false or nothing with the cause in
// error when it failed, and then nothing of it was changed. Not for use by two threads
// at once.
class Connection {
 public:
  virtual ~Connection() = default;
  // The series with its first number: made when start is given and it does not exist;
  // kOtherStart when it exists with another start.
  virtual SeriesCheck series(const std::string& name, std::optional<uint64_t> start,
                             std::string& error) = 0;
  // The series' lowest free number, else its next new one, marked taken by the
  // station's process at time. Nothing without error when the series is used up.
  virtual std::optional<uint64_t> take(const std::string& series, const std::string& station,
                                       const std::string& host, long pid, const std::string& time,
                                       std::string& error) = 0;
  // The record written (a record of the same id is written only once) and, with it, its
  // number when still taken: used when the board passed, else free for the next board.
  virtual bool finish(const BoardRecord& record, std::string& error) = 0;
  // The numbers of the series that the station holds.
  virtual std::optional<std::vector<TakenNumber>> taken(const std::string& series,
                                                        const std::string& station,
                                                        std::string& error) = 0;
  // The records the filter takes, in time order (then by id).
  virtual std::optional<std::vector<BoardRecord>> records(const RecordFilter& filter,
                                                          std::string& error) = 0;
  // Records as they are (each at most once by id), numbers left alone; how many were new.
  virtual std::optional<int> insert(const std::vector<BoardRecord>& records,
                                    std::string& error) = 0;
  // Everything about the series, for a look at how its numbers stand.
  virtual std::optional<SeriesState> state(const std::string& series, std::string& error) = 0;
};

struct BackendModule {
  // Opens the store at target (a file for SQLite, a connection string for PostgreSQL),
  // its schema made or upgraded; null with the cause in error. A connection string's
  // password is never in error.
  std::unique_ptr<Connection> (*connect)(const std::string& target, std::string& error);
};

using BackendEntry = const BackendModule* (*)(const char* version);
inline constexpr const char* kBackendEntry = "kestoStoreBackend";

}  // namespace kesto::store
