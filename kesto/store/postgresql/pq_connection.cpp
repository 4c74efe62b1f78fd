// The PostgreSQL store, for the stations of a line on several PCs. Each call is one
// transaction; a number is taken under the row locks of the series and of its free
// numbers (SKIP LOCKED, so that stations do not queue behind each other's free
// numbers). A connection the server dropped (a restart) is made again before the next
// call; a call that may have changed something is not repeated unasked.
#include <libpq-fe.h>

#include <cstring>
#include <string>
#include <vector>

#include "kesto/store/connection.h"
#include "kesto/store/schema.h"

namespace kesto::store {
namespace {

constexpr const char* kConnectSeconds = "10";

// The advisory lock that makes a schema's creation or upgrade one at a time.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(48704870)";

struct ResultRelease {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultRelease>;

// A statement's values as texts, null where a value is missing.
class Values {
 public:
  Values& text(const std::string& value) {
    texts_.push_back(value);
    given_.push_back(true);
    return *this;
  }
  template <typename T>
  Values& number(T value) {
    return text(std::to_string(value));
  }
  Values& optionalText(const std::optional<std::string>& value) {
    return value ? text(*value) : null();
  }
  template <typename T>
  Values& optionalNumber(const std::optional<T>& value) {
    return value ? number(*value) : null();
  }
  Values& null() {
    texts_.emplace_back();
    given_.push_back(false);
    return *this;
  }
  std::vector<const char*> pointers() const {
    std::vector<const char*> all;
    for (size_t i = 0; i < texts_.size(); ++i) all.push_back(given_[i] ? texts_[i].c_str() : nullptr);
    return all;
  }

 private:
  std::vector<std::string> texts_;
  std::vector<bool> given_;
};

// libpq's message on one line: its lines end in a line break, a hint's begins with a tab.
std::string oneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  std::string line;
  for (const char c : text) {
    if (c == '\n' || c == '\t') {
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else {
      line += c;
    }
  }
  return line;
}

std::string placeOf(int n) {
  return "$" + std::to_string(n);
}

uint64_t unsignedAt(const PGresult* result, int row, int column) {
  return std::stoull(PQgetvalue(result, row, column));
}

std::optional<std::string> optionalTextAt(const PGresult* result, int row, int column) {
  if (PQgetisnull(result, row, column)) return std::nullopt;
  return std::string(PQgetvalue(result, row, column));
}

template <typename T>
std::optional<T> optionalNumberAt(const PGresult* result, int row, int column) {
  if (PQgetisnull(result, row, column)) return std::nullopt;
  return static_cast<T>(std::stoull(PQgetvalue(result, row, column)));
}

class PqConnection final : public Connection {
 public:
  explicit PqConnection(PGconn* conn) : conn_(conn) {}
  ~PqConnection() override { PQfinish(conn_); }

  bool prepareSchema(std::string& error) {
    return transaction(error, [&]() -> bool {
      if (!run(kSchemaLock, {}, error)) return false;
      Result exists = run("SELECT to_regclass('kesto_schema') IS NOT NULL", {}, error);
      if (!exists) return false;
      int version = 0;
      if (std::strcmp(PQgetvalue(exists.get(), 0, 0), "t") == 0) {
        Result current = run(schema::kVersion, {}, error);
        if (!current) return false;
        version = std::stoi(PQgetvalue(current.get(), 0, 0));
      }
      if (version > kSchemaVersion) {
        error = schema::newerSchema(version);
        return false;
      }
      for (int step = version; step < kSchemaVersion; ++step) {
        if (!runScript(schema::kMigrations[step], error)) return false;
      }
      return version == kSchemaVersion ||
             run(schema::kSetVersion + std::to_string(kSchemaVersion), {}, error) != nullptr;
    });
  }

  SeriesCheck series(const std::string& name, std::optional<uint64_t> start,
                     std::string& error) override {
    SeriesCheck check = SeriesCheck::kFailed;
    const bool done = again([&]() {
      return transaction(error, [&]() -> bool {
        if (start) {
          if (!run("INSERT INTO kesto_series (name, start, next) VALUES ($1, $2, $2) "
                   "ON CONFLICT (name) DO NOTHING",
                   Values().text(name).number(*start), error)) {
            return false;
          }
        }
        Result found = run("SELECT start FROM kesto_series WHERE name = $1", Values().text(name),
                           error);
        if (!found) return false;
        if (PQntuples(found.get()) == 0) {
          check = SeriesCheck::kMissing;
        } else {
          check = !start || unsignedAt(found.get(), 0, 0) == *start ? SeriesCheck::kReady
                                                                    : SeriesCheck::kOtherStart;
        }
        return true;
      });
    });
    return done ? check : SeriesCheck::kFailed;
  }

  std::optional<uint64_t> take(const std::string& series, const std::string& station,
                               const std::string& host, long pid, const std::string& time,
                               std::string& error) override {
    std::optional<uint64_t> number;
    reconnect();
    const bool done = transaction(error, [&]() -> bool {
      Result free = run(
          "SELECT number FROM kesto_numbers WHERE series = $1 AND state = 'free' "
          "ORDER BY number LIMIT 1 FOR UPDATE SKIP LOCKED",
          Values().text(series), error);
      if (!free) return false;
      if (PQntuples(free.get()) == 1) {
        number = unsignedAt(free.get(), 0, 0);
        return run("UPDATE kesto_numbers SET state = 'taken', station = $3, host = $4, pid = $5, "
                   "time = $6 WHERE series = $1 AND number = $2",
                   Values().text(series).number(*number).text(station).text(host).number(pid).text(
                       time),
                   error) != nullptr;
      }
      Result next = run(
          "UPDATE kesto_series SET next = next + 1 WHERE name = $1 AND next < $2 "
          "RETURNING next - 1",
          Values().text(series).number(schema::kLastNumber), error);
      if (!next) return false;
      if (PQntuples(next.get()) == 0) {
        error = texts::kSeriesUsedUp;
        return false;
      }
      number = unsignedAt(next.get(), 0, 0);
      return run("INSERT INTO kesto_numbers (series, number, state, station, host, pid, time) "
                 "VALUES ($1, $2, 'taken', $3, $4, $5, $6)",
                 Values().text(series).number(*number).text(station).text(host).number(pid).text(
                     time),
                 error) != nullptr;
    });
    return done ? number : std::nullopt;
  }

  bool finish(const BoardRecord& record, std::string& error) override {
    // Written once by its id, and its number settled only while taken: safe to repeat.
    return again([&]() {
      return transaction(error, [&]() -> bool {
        if (!insertRecord(record, error)) return false;
        if (!record.series || !record.serial) return true;
        return run("UPDATE kesto_numbers SET state = $1 WHERE series = $2 AND number = $3 AND "
                   "state = 'taken'",
                   Values()
                       .text(record.outcome == kPassed ? "used" : "free")
                       .text(*record.series)
                       .number(*record.serial),
                   error) != nullptr;
      });
    });
  }

  std::optional<std::vector<TakenNumber>> taken(const std::string& series,
                                                const std::string& station,
                                                std::string& error) override {
    Result list;
    again([&]() {
      list = run("SELECT number, time, host, pid FROM kesto_numbers WHERE series = $1 AND "
                 "station = $2 AND state = 'taken' ORDER BY number",
                 Values().text(series).text(station), error);
      return list != nullptr;
    });
    if (!list) return std::nullopt;
    std::vector<TakenNumber> numbers;
    for (int row = 0; row < PQntuples(list.get()); ++row) {
      numbers.push_back({unsignedAt(list.get(), row, 0), PQgetvalue(list.get(), row, 1),
                         PQgetvalue(list.get(), row, 2),
                         std::stol(PQgetvalue(list.get(), row, 3))});
    }
    return numbers;
  }

  std::optional<std::vector<BoardRecord>> records(const RecordFilter& filter,
                                                  std::string& error) override {
    Values values;
    if (filter.since) values.text(*filter.since);
    if (filter.station) values.text(*filter.station);
    if (filter.series) values.text(*filter.series);
    if (filter.serial) values.number(*filter.serial);
    const std::string sql = std::string("SELECT ") + schema::kBoardColumns + " FROM kesto_boards" +
                            schema::filterClause(filter, placeOf) + " ORDER BY time, id";
    Result list;
    again([&]() {
      list = run(sql, values, error);
      return list != nullptr;
    });
    if (!list) return std::nullopt;
    std::vector<BoardRecord> found;
    for (int row = 0; row < PQntuples(list.get()); ++row) found.push_back(recordAt(list.get(), row));
    return found;
  }

  std::optional<int> insert(const std::vector<BoardRecord>& records, std::string& error) override {
    int added = 0;
    const bool done = again([&]() {
      added = 0;
      return transaction(error, [&]() -> bool {
        for (const BoardRecord& record : records) {
          Result result = insertRecord(record, error);
          if (!result) return false;
          added += std::strcmp(PQcmdTuples(result.get()), "1") == 0 ? 1 : 0;
        }
        return true;
      });
    });
    return done ? std::optional<int>(added) : std::nullopt;
  }

  std::optional<SeriesState> state(const std::string& series, std::string& error) override {
    Result head = run("SELECT start, next FROM kesto_series WHERE name = $1", Values().text(series),
                      error);
    if (!head) return std::nullopt;
    if (PQntuples(head.get()) == 0) {
      error = "no such series";
      return std::nullopt;
    }
    SeriesState state;
    state.start = unsignedAt(head.get(), 0, 0);
    state.next = unsignedAt(head.get(), 0, 1);
    Result numbers = run(
        "SELECT number, state, time, host, pid FROM kesto_numbers WHERE series = $1 ORDER BY number",
        Values().text(series), error);
    if (!numbers) return std::nullopt;
    for (int row = 0; row < PQntuples(numbers.get()); ++row) {
      const uint64_t number = unsignedAt(numbers.get(), row, 0);
      const std::string kind = PQgetvalue(numbers.get(), row, 1);
      if (kind == "free") state.free.push_back(number);
      if (kind == "used") state.used.push_back(number);
      if (kind == "taken") {
        state.taken.push_back({number, PQgetvalue(numbers.get(), row, 2),
                               PQgetvalue(numbers.get(), row, 3),
                               std::stol(PQgetvalue(numbers.get(), row, 4))});
      }
    }
    return state;
  }

 private:
  // The connection made again when the server dropped it.
  void reconnect() {
    if (PQstatus(conn_) != CONNECTION_OK) PQreset(conn_);
  }

  // A call that may safely be repeated, once more on a new connection when the server
  // dropped the old one during it.
  template <typename Call>
  bool again(Call call) {
    reconnect();
    if (call()) return true;
    if (PQstatus(conn_) == CONNECTION_OK) return false;
    PQreset(conn_);
    return PQstatus(conn_) == CONNECTION_OK && call();
  }

  Result run(const std::string& sql, const Values& values, std::string& error) {
    const std::vector<const char*> texts = values.pointers();
    Result result(PQexecParams(conn_, sql.c_str(), static_cast<int>(texts.size()), nullptr,
                               texts.data(), nullptr, nullptr, 0));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
    error = result ? PQresultErrorMessage(result.get()) : PQerrorMessage(conn_);
    if (error.empty()) error = PQerrorMessage(conn_);
    error = oneLine(error);
    return nullptr;
  }

  // Several statements in one text, without values.
  bool runScript(const char* sql, std::string& error) {
    Result result(PQexec(conn_, sql));
    if (result && PQresultStatus(result.get()) == PGRES_COMMAND_OK) return true;
    error = oneLine(PQerrorMessage(conn_));
    return false;
  }

  template <typename Body>
  bool transaction(std::string& error, Body body) {
    if (!runScript("BEGIN", error)) return false;
    if (body() && runScript("COMMIT", error)) return true;
    std::string ignored;
    if (PQstatus(conn_) == CONNECTION_OK) runScript("ROLLBACK", ignored);
    return false;
  }

  Result insertRecord(const BoardRecord& r, std::string& error) {
    std::string places;
    for (int n = 1; n <= schema::kBoardColumnCount; ++n) places += (n > 1 ? ", " : "") + placeOf(n);
    return run(std::string("INSERT INTO kesto_boards (") + schema::kBoardColumns + ") VALUES (" +
                   places + ") ON CONFLICT (id) DO NOTHING",
               Values()
                   .text(r.id)
                   .text(r.time)
                   .text(r.station)
                   .text(r.cable)
                   .number(r.port)
                   .text(r.action)
                   .text(r.outcome)
                   .number(r.exitCode)
                   .text(r.message)
                   .optionalText(r.series)
                   .optionalNumber(r.serial)
                   .optionalText(r.file)
                   .optionalNumber(r.fileCrc32)
                   .optionalNumber(r.deviceBytes)
                   .optionalNumber(r.deviceCrc32)
                   .optionalNumber(r.signature)
                   .text(secondsText(r.seconds))
                   .optionalText(r.firstDifference),
               error);
  }

  static std::string secondsText(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", seconds);
    return text;
  }

  static BoardRecord recordAt(const PGresult* row, int n) {
    BoardRecord r;
    r.id = PQgetvalue(row, n, 0);
    r.time = PQgetvalue(row, n, 1);
    r.station = PQgetvalue(row, n, 2);
    r.cable = PQgetvalue(row, n, 3);
    r.port = std::stoi(PQgetvalue(row, n, 4));
    r.action = PQgetvalue(row, n, 5);
    r.outcome = PQgetvalue(row, n, 6);
    r.exitCode = std::stoi(PQgetvalue(row, n, 7));
    r.message = PQgetvalue(row, n, 8);
    r.series = optionalTextAt(row, n, 9);
    r.serial = optionalNumberAt<uint64_t>(row, n, 10);
    r.file = optionalTextAt(row, n, 11);
    r.fileCrc32 = optionalNumberAt<uint32_t>(row, n, 12);
    r.deviceBytes = optionalNumberAt<uint32_t>(row, n, 13);
    r.deviceCrc32 = optionalNumberAt<uint32_t>(row, n, 14);
    r.signature = optionalNumberAt<uint32_t>(row, n, 15);
    r.seconds = std::stod(PQgetvalue(row, n, 16));
    r.firstDifference = optionalTextAt(row, n, 17);
    return r;
  }

  PGconn* conn_;
};

std::unique_ptr<Connection> connect(const std::string& target, std::string& error) {
  // A server that does not answer ends the attempt after a while instead of holding the
  // station; a connect_timeout of the target's own comes later and wins.
  const char* const keywords[] = {"connect_timeout", "dbname", nullptr};
  const char* const values[] = {kConnectSeconds, target.c_str(), nullptr};
  PGconn* conn = PQconnectdbParams(keywords, values, 1);
  if (PQstatus(conn) != CONNECTION_OK) {
    error = oneLine(conn != nullptr ? PQerrorMessage(conn) : "out of memory");
    PQfinish(conn);
    return nullptr;
  }
  // Notices (a table made) are the store's business, not the station's output.
  PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
  auto connection = std::make_unique<PqConnection>(conn);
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
