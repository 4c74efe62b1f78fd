// The production store a run and tarnelc use: the backend for the URL opened through
// its module, serial series, board records with the local spool behind them, and the
// numbers a station that died left taken. Safe for the threads of a gang.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kesto/store/board_record.h"
#include "kesto/store/connection.h"
#include "kesto/store/spool.h"
#include "kesto/store/store_url.h"
#include "platform/network_file_system.h"

namespace kesto::store {

// Who takes numbers: the station's name, and its host and process.
struct Holder {
  std::string station;
  std::string host;
  long pid = 0;
};

// What the store's opening may be told instead of the machine's own: for the tests.
struct OpenSeams {
  std::string mountTable = platform::kMountTable;
  std::vector<std::string> modulePaths;  // empty: beside the library, else installed
};

enum class RecordFate { kWritten, kSpooled, kLost };

// A number that a station left taken, and what became of it.
struct Reclaimed {
  uint64_t number = 0;
  bool used = false;  // a record tells that its board passed; else it was given back
};

class Store {
 public:
  // The store of url with its records' spool; the backend is reached on first use. Null
  // with the cause (its password masked) when the URL is not a store's, an SQLite file
  // lies on a network file system, or the backend's module cannot be opened.
  static std::unique_ptr<Store> open(const std::string& url, const std::string& spoolPath,
                                     std::string& error, const OpenSeams& seams = {});

  // The URL as it may be shown (password masked).
  const std::string& shown() const { return url_.shown; }
  const Spool& spool() const { return spool_; }

  // Whether the store can be reached now; the cause when not.
  bool reachable(std::string& error);
  // The series ready to hand out numbers: made when start is given and it is missing.
  bool prepareSeries(const std::string& name, std::optional<uint64_t> start, std::string& error);
  std::optional<uint64_t> take(const std::string& series, const Holder& holder, std::string& error);
  // The record written, its number settled (used when it passed, else given back); when
  // the store cannot take it, kept in the spool (error tells why the store did not).
  RecordFate record(const BoardRecord& record, std::string& error);
  // The spool's records of this store written while it answers; those still pending.
  int replay();
  // The spool's records of this store (-1 when it cannot be read).
  int pending() const { return spool_.pending(url_.shown); }
  // The numbers of series that holder's station holds decided from the records (the
  // spool replayed first): used where a record says the board passed, else given back
  // with a record of the board that was interrupted. Numbers that a live process of this
  // host holds are left to it.
  std::optional<std::vector<Reclaimed>> reclaim(const std::string& series, const Holder& holder,
                                                std::string& error);

  std::optional<std::vector<BoardRecord>> records(const RecordFilter& filter, std::string& error);
  std::optional<int> insert(const std::vector<BoardRecord>& records, std::string& error);
  std::optional<SeriesState> state(const std::string& series, std::string& error);

 private:
  Store(StoreUrl url, const BackendModule& module, const std::string& spoolPath)
      : url_(std::move(url)), module_(module), spool_(spoolPath) {}
  // The connection, made when there is none; null with the cause.
  Connection* connection(std::string& error);
  // A failed call's cause, passwords masked; a connection that failed is dropped so
  // that the next call makes a new one.
  void failed(std::string& error);
  bool writeLocked(const BoardRecord& record, std::string& error);

  StoreUrl url_;
  const BackendModule& module_;
  Spool spool_;
  std::mutex mutex_;
  std::unique_ptr<Connection> connection_;
};

// A new record id, unique among every station's runs.
std::string newRecordId(const std::string& station);

}  // namespace kesto::store
