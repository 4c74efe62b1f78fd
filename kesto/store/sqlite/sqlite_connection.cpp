// The SQLite store: one file on this PC, shared by its stations' processes. WAL
// journal, so that readers do not wait for the writer; a busy timeout, so that a
// station waits for another's transaction instead of failing; every write transaction
// begun IMMEDIATE, so that two never read the same state to change it.
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "kesto/store/connection.h"
#include "kesto/store/schema.h"

namespace kesto::store {
namespace {

constexpr int kBusyMilliseconds = 30000;
// How long a busy opener waits before it tries the journal's mode again.
constexpr std::chrono::milliseconds kBusyRetry{5};

class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK) {
      statement_ = nullptr;
    }
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return statement_ != nullptr; }
  Statement& text(int n, const std::string& value) {
    sqlite3_bind_text(statement_, n, value.c_str(), static_cast<int>(value.size()),
                      SQLITE_TRANSIENT);
    return *this;
  }
  Statement& integer(int n, int64_t value) {
    sqlite3_bind_int64(statement_, n, value);
    return *this;
  }
  Statement& real(int n, double value) {
    sqlite3_bind_double(statement_, n, value);
    return *this;
  }
  Statement& null(int n) {
    sqlite3_bind_null(statement_, n);
    return *this;
  }
  template <typename T>
  Statement& optionalInteger(int n, const std::optional<T>& value) {
    return value ? integer(n, static_cast<int64_t>(*value)) : null(n);
  }
  Statement& optionalText(int n, const std::optional<std::string>& value) {
    return value ? text(n, *value) : null(n);
  }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int step() { return ok() ? sqlite3_step(statement_) : SQLITE_ERROR; }
  bool isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
  int64_t integerAt(int column) const { return sqlite3_column_int64(statement_, column); }
  double realAt(int column) const { return sqlite3_column_double(statement_, column); }
  std::string textAt(int column) const {
    const unsigned char* value = sqlite3_column_text(statement_, column);
    return value != nullptr ? reinterpret_cast<const char*>(value) : "";
  }
  std::optional<std::string> optionalTextAt(int column) const {
    if (isNull(column)) return std::nullopt;
    return textAt(column);
  }
  template <typename T>
  std::optional<T> optionalIntegerAt(int column) const {
    if (isNull(column)) return std::nullopt;
    return static_cast<T>(integerAt(column));
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

class SqliteConnection final : public Connection {
 public:
  explicit SqliteConnection(sqlite3* db) : db_(db) {}
  ~SqliteConnection() override { sqlite3_close_v2(db_); }

  bool prepareSchema(std::string& error) {
    if (!walJournal(error) || !execute("PRAGMA foreign_keys=ON", error)) return false;
    return transaction(error, [&]() -> bool {
      Statement exists(db_,
                       "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = "
                       "'kesto_schema'");
      if (exists.step() != SQLITE_ROW) return fail(error);
      int version = 0;
      if (exists.integerAt(0) > 0) {
        Statement current(db_, schema::kVersion);
        if (current.step() != SQLITE_ROW) return fail(error);
        version = static_cast<int>(current.integerAt(0));
      }
      if (version > kSchemaVersion) {
        error = schema::newerSchema(version);
        return false;
      }
      for (int step = version; step < kSchemaVersion; ++step) {
        if (!execute(schema::kMigrations[step], error)) return false;
      }
      return version == kSchemaVersion ||
             execute(schema::kSetVersion + std::to_string(kSchemaVersion), error);
    });
  }

  SeriesCheck series(const std::string& name, std::optional<uint64_t> start,
                     std::string& error) override {
    SeriesCheck check = SeriesCheck::kFailed;
    const bool done = transaction(error, [&]() -> bool {
      Statement find(db_, "SELECT start FROM kesto_series WHERE name = ?");
      find.text(1, name);
      const int found = find.step();
      if (found == SQLITE_ROW) {
        check = !start || static_cast<uint64_t>(find.integerAt(0)) == *start
                    ? SeriesCheck::kReady
                    : SeriesCheck::kOtherStart;
        return true;
      }
      if (found != SQLITE_DONE) return fail(error);
      if (!start) {
        check = SeriesCheck::kMissing;
        return true;
      }
      Statement make(db_, "INSERT INTO kesto_series (name, start, next) VALUES (?, ?, ?)");
      make.text(1, name).integer(2, static_cast<int64_t>(*start)).integer(3,
                                                                          static_cast<int64_t>(*start));
      if (make.step() != SQLITE_DONE) return fail(error);
      check = SeriesCheck::kReady;
      return true;
    });
    return done ? check : SeriesCheck::kFailed;
  }

  std::optional<uint64_t> take(const std::string& series, const std::string& station,
                               const std::string& host, long pid, const std::string& time,
                               std::string& error) override {
    std::optional<uint64_t> number;
    const bool done = transaction(error, [&]() -> bool {
      Statement free(db_,
                     "SELECT number FROM kesto_numbers WHERE series = ? AND state = 'free' "
                     "ORDER BY number LIMIT 1");
      free.text(1, series);
      const int found = free.step();
      if (found == SQLITE_ROW) {
        number = static_cast<uint64_t>(free.integerAt(0));
        Statement mark(db_,
                       "UPDATE kesto_numbers SET state = 'taken', station = ?, host = ?, pid = ?, "
                       "time = ? WHERE series = ? AND number = ?");
        mark.text(1, station).text(2, host).integer(3, pid).text(4, time).text(5, series);
        mark.integer(6, static_cast<int64_t>(*number));
        return mark.step() == SQLITE_DONE || fail(error);
      }
      if (found != SQLITE_DONE) return fail(error);
      Statement next(db_, "SELECT next FROM kesto_series WHERE name = ?");
      next.text(1, series);
      if (next.step() != SQLITE_ROW) return fail(error);
      const uint64_t value = static_cast<uint64_t>(next.integerAt(0));
      if (value > schema::kLastNumber - 1) {
        error = texts::kSeriesUsedUp;
        return false;
      }
      Statement advance(db_, "UPDATE kesto_series SET next = next + 1 WHERE name = ?");
      advance.text(1, series);
      if (advance.step() != SQLITE_DONE) return fail(error);
      Statement add(db_,
                    "INSERT INTO kesto_numbers (series, number, state, station, host, pid, time) "
                    "VALUES (?, ?, 'taken', ?, ?, ?, ?)");
      add.text(1, series).integer(2, static_cast<int64_t>(value)).text(3, station).text(4, host);
      add.integer(5, pid).text(6, time);
      if (add.step() != SQLITE_DONE) return fail(error);
      number = value;
      return true;
    });
    return done ? number : std::nullopt;
  }

  bool finish(const BoardRecord& record, std::string& error) override {
    return transaction(error, [&]() -> bool {
      if (insertRecord(record) == SQLITE_ERROR) return fail(error);
      if (!record.series || !record.serial) return true;
      Statement settle(db_,
                       "UPDATE kesto_numbers SET state = ? WHERE series = ? AND number = ? AND "
                       "state = 'taken'");
      settle.text(1, record.outcome == kPassed ? "used" : "free").text(2, *record.series);
      settle.integer(3, static_cast<int64_t>(*record.serial));
      return settle.step() == SQLITE_DONE || fail(error);
    });
  }

  std::optional<std::vector<TakenNumber>> taken(const std::string& series,
                                                const std::string& station,
                                                std::string& error) override {
    Statement list(db_,
                   "SELECT number, time, host, pid FROM kesto_numbers WHERE series = ? AND "
                   "station = ? AND state = 'taken' ORDER BY number");
    list.text(1, series).text(2, station);
    std::vector<TakenNumber> numbers;
    int step = SQLITE_ERROR;
    while ((step = list.step()) == SQLITE_ROW) {
      numbers.push_back({static_cast<uint64_t>(list.integerAt(0)), list.textAt(1), list.textAt(2),
                         static_cast<long>(list.integerAt(3))});
    }
    if (step != SQLITE_DONE) {
      fail(error);
      return std::nullopt;
    }
    return numbers;
  }

  std::optional<std::vector<BoardRecord>> records(const RecordFilter& filter,
                                                  std::string& error) override {
    Statement list(db_, std::string("SELECT ") + schema::kBoardColumns + " FROM kesto_boards" +
                            schema::filterClause(filter, [](int) { return std::string("?"); }) +
                            " ORDER BY time, id");
    int n = 0;
    if (filter.since) list.text(++n, *filter.since);
    if (filter.station) list.text(++n, *filter.station);
    if (filter.series) list.text(++n, *filter.series);
    if (filter.serial) list.integer(++n, static_cast<int64_t>(*filter.serial));
    std::vector<BoardRecord> found;
    int step = SQLITE_ERROR;
    while ((step = list.step()) == SQLITE_ROW) found.push_back(recordAt(list));
    if (step != SQLITE_DONE) {
      fail(error);
      return std::nullopt;
    }
    return found;
  }

  std::optional<int> insert(const std::vector<BoardRecord>& records, std::string& error) override {
    int added = 0;
    const bool done = transaction(error, [&]() -> bool {
      for (const BoardRecord& record : records) {
        const int step = insertRecord(record);
        if (step == SQLITE_ERROR) return fail(error);
        added += sqlite3_changes(db_) > 0 ? 1 : 0;
      }
      return true;
    });
    return done ? std::optional<int>(added) : std::nullopt;
  }

  std::optional<SeriesState> state(const std::string& series, std::string& error) override {
    SeriesState state;
    Statement head(db_, "SELECT start, next FROM kesto_series WHERE name = ?");
    head.text(1, series);
    if (head.step() != SQLITE_ROW) {
      fail(error);
      return std::nullopt;
    }
    state.start = static_cast<uint64_t>(head.integerAt(0));
    state.next = static_cast<uint64_t>(head.integerAt(1));
    Statement numbers(db_,
                      "SELECT number, state, time, host, pid FROM kesto_numbers WHERE series = ? "
                      "ORDER BY number");
    numbers.text(1, series);
    int step = SQLITE_ERROR;
    while ((step = numbers.step()) == SQLITE_ROW) {
      const uint64_t number = static_cast<uint64_t>(numbers.integerAt(0));
      const std::string kind = numbers.textAt(1);
      if (kind == "free") state.free.push_back(number);
      if (kind == "used") state.used.push_back(number);
      if (kind == "taken") {
        state.taken.push_back({number, numbers.textAt(2), numbers.textAt(3),
                               static_cast<long>(numbers.integerAt(4))});
      }
    }
    if (step != SQLITE_DONE) {
      fail(error);
      return std::nullopt;
    }
    return state;
  }

 private:
  bool fail(std::string& error) const {
    error = sqlite3_errmsg(db_);
    return false;
  }

  // The journal made WAL. Stations that open a fresh file at once race to change its
  // mode, and SQLite answers the losers busy at once, past the busy handler: they try
  // again until the busy timeout.
  bool walJournal(std::string& error) {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyMilliseconds);
    for (;;) {
      char* message = nullptr;
      const int result = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, &message);
      if (result == SQLITE_OK) return true;
      error = message != nullptr ? message : sqlite3_errmsg(db_);
      sqlite3_free(message);
      if ((result & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(kBusyRetry);
    }
  }

  bool execute(const std::string& sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    error = message != nullptr ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    return false;
  }

  // body inside BEGIN IMMEDIATE ... COMMIT; rolled back when it answers false.
  template <typename Body>
  bool transaction(std::string& error, Body body) {
    if (!execute("BEGIN IMMEDIATE", error)) return false;
    if (body() && execute("COMMIT", error)) return true;
    std::string ignored;
    execute("ROLLBACK", ignored);
    return false;
  }

  // SQLITE_DONE, or SQLITE_ERROR.
  int insertRecord(const BoardRecord& r) {
    Statement add(db_, std::string("INSERT INTO kesto_boards (") + schema::kBoardColumns +
                           ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                           "ON CONFLICT (id) DO NOTHING");
    add.text(1, r.id).text(2, r.time).text(3, r.station).text(4, r.cable).integer(5, r.port);
    add.text(6, r.action).text(7, r.outcome).integer(8, r.exitCode).text(9, r.message);
    add.optionalText(10, r.series).optionalInteger(11, r.serial).optionalText(12, r.file);
    add.optionalInteger(13, r.fileCrc32).optionalInteger(14, r.deviceBytes);
    add.optionalInteger(15, r.deviceCrc32).optionalInteger(16, r.signature).real(17, r.seconds);
    add.optionalText(18, r.firstDifference);
    return add.step() == SQLITE_DONE ? SQLITE_DONE : SQLITE_ERROR;
  }

  static BoardRecord recordAt(const Statement& row) {
    BoardRecord r;
    r.id = row.textAt(0);
    r.time = row.textAt(1);
    r.station = row.textAt(2);
    r.cable = row.textAt(3);
    r.port = static_cast<int>(row.integerAt(4));
    r.action = row.textAt(5);
    r.outcome = row.textAt(6);
    r.exitCode = static_cast<int>(row.integerAt(7));
    r.message = row.textAt(8);
    r.series = row.optionalTextAt(9);
    r.serial = row.optionalIntegerAt<uint64_t>(10);
    r.file = row.optionalTextAt(11);
    r.fileCrc32 = row.optionalIntegerAt<uint32_t>(12);
    r.deviceBytes = row.optionalIntegerAt<uint32_t>(13);
    r.deviceCrc32 = row.optionalIntegerAt<uint32_t>(14);
    r.signature = row.optionalIntegerAt<uint32_t>(15);
    r.seconds = row.realAt(16);
    r.firstDifference = row.optionalTextAt(17);
    return r;
  }

  sqlite3* db_;
};

std::unique_ptr<Connection> connect(const std::string& target, std::string& error) {
  sqlite3* db = nullptr;
  const int opened = sqlite3_open_v2(
      target.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (opened != SQLITE_OK) {
    error = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(opened);
    sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyMilliseconds);
  auto connection = std::make_unique<SqliteConnection>(db);
  if (!connection->prepareSchema(error)) return nullptr;
  return connection;
}

constexpr BackendModule kModule{connect};

}  // namespace
}  // namespace kesto::store

extern "C" __attribute__((visibility("default"))) const kesto::store::BackendModule*
kestoStoreBackend(const char* version) {
  return std::strcmp(version, KESTO_STORE_MODULE_VERSION) == 0 ? &kesto::store::kModule : nullptr;
}
