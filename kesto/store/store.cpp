#include "kesto/store/store.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>

#include "kesto/store/backend_loader.h"
#include "platform/utc_time.h"

namespace kesto::store {
namespace {

constexpr const char* kInterruptedText =
    "The station stopped during this board: its number was given back.";

// Whether process pid of this host is running (one of another user's counts too).
bool processRuns(long pid) {
  return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

}  // namespace

std::string newRecordId(const std::string& station) {
  static std::atomic<unsigned> counter{0};
  static const unsigned salt = std::random_device{}();
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  char id[96];
  std::snprintf(id, sizeof id, "-%llx-%lx-%x-%x",
                static_cast<unsigned long long>(
                    std::chrono::duration_cast<std::chrono::microseconds>(now).count()),
                static_cast<long>(::getpid()), salt, counter.fetch_add(1));
  return station + id;
}

std::unique_ptr<Store> Store::open(const std::string& url, const std::string& spoolPath,
                                   std::string& error, const OpenSeams& seams) {
  std::optional<StoreUrl> parsed = parseStoreUrl(url, error);
  if (!parsed) return nullptr;
  if (parsed->backend == Backend::kSqlite) {
    // SQLite's locks hold on one host only: a second host would corrupt the file.
    const std::string type = platform::networkFileSystemOf(parsed->target, seams.mountTable);
    if (!type.empty()) {
      error = parsed->target + " lies on a network file system (" + type +
              "), where SQLite's locks do not hold between hosts: use a PostgreSQL server "
              "(--store postgresql://user@host:port/db) for a line of several PCs";
      return nullptr;
    }
  }
  const std::vector<std::string> paths =
      seams.modulePaths.empty()
          ? backendModulePaths(parsed->backend, reinterpret_cast<const void*>(&newRecordId))
          : seams.modulePaths;
  std::string reason;
  const BackendModule* module = openBackendModule(paths, reason);
  if (module == nullptr) {
    error = "its backend cannot be loaded: " + reason;
    return nullptr;
  }
  return std::unique_ptr<Store>(new Store(std::move(*parsed), *module, spoolPath));
}

Connection* Store::connection(std::string& error) {
  if (!connection_) {
    connection_ = module_.connect(url_.target, error);
    if (!connection_) error = withoutPasswords(error, url_.target);
  }
  return connection_.get();
}

void Store::failed(std::string& error) {
  error = withoutPasswords(error, url_.target);
  connection_.reset();
}

bool Store::reachable(std::string& error) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return connection(error) != nullptr;
}

bool Store::prepareSeries(const std::string& name, std::optional<uint64_t> start,
                          std::string& error) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Connection* connection = this->connection(error);
  if (connection == nullptr) return false;
  switch (connection->series(name, start, error)) {
    case SeriesCheck::kReady:
      return true;
    case SeriesCheck::kMissing:
      error = "the series \"" + name + "\" does not exist: make it with --series-start N";
      return false;
    case SeriesCheck::kOtherStart: {
      std::string ignored;
      const std::optional<SeriesState> state = connection->state(name, ignored);
      error = "the series \"" + name + "\" exists with another start" +
              (state ? " (" + std::to_string(state->start) + ")" : std::string());
      return false;
    }
    case SeriesCheck::kFailed:
      break;
  }
  failed(error);
  return false;
}

std::optional<uint64_t> Store::take(const std::string& series, const Holder& holder,
                                    std::string& error) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Connection* connection = this->connection(error);
  if (connection == nullptr) return std::nullopt;
  const std::optional<uint64_t> number =
      connection->take(series, holder.station, holder.host, holder.pid, platform::utcNow(), error);
  if (!number) failed(error);
  return number;
}

bool Store::writeLocked(const BoardRecord& record, std::string& error) {
  Connection* connection = this->connection(error);
  if (connection != nullptr && connection->finish(record, error)) return true;
  if (connection != nullptr) failed(error);
  return false;
}

RecordFate Store::record(const BoardRecord& record, std::string& error) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Records already waiting go first, so that the store sees them in their order.
  const int waiting = spool_.replay(url_.shown, [&](const BoardRecord& kept) {
    std::string ignored;
    return writeLocked(kept, ignored);
  });
  if (waiting == 0 && writeLocked(record, error)) return RecordFate::kWritten;
  if (waiting != 0 && error.empty()) error = "records written before are still pending";
  std::string cause;
  if (spool_.keep(url_.shown, record, cause)) return RecordFate::kSpooled;
  error += (error.empty() ? "" : "; ") + cause;
  return RecordFate::kLost;
}

int Store::replay() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return spool_.replay(url_.shown, [&](const BoardRecord& kept) {
    std::string ignored;
    return writeLocked(kept, ignored);
  });
}

std::optional<std::vector<Reclaimed>> Store::reclaim(const std::string& series,
                                                     const Holder& holder, std::string& error) {
  if (replay() < 0) {
    error = "the spool " + spool_.path() + " cannot be read";
    return std::nullopt;
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  Connection* connection = this->connection(error);
  if (connection == nullptr) return std::nullopt;
  const std::optional<std::vector<TakenNumber>> taken =
      connection->taken(series, holder.station, error);
  if (!taken) {
    failed(error);
    return std::nullopt;
  }
  std::vector<Reclaimed> decided;
  for (const TakenNumber& number : *taken) {
    if (number.host == holder.host && number.pid != holder.pid && processRuns(number.pid)) continue;
    // A number handed out again was never used: a passed record is of this board.
    RecordFilter filter;
    filter.series = series;
    filter.serial = number.number;
    const std::optional<std::vector<BoardRecord>> told = connection->records(filter, error);
    if (!told) {
      failed(error);
      return std::nullopt;
    }
    std::optional<BoardRecord> passed;
    for (const BoardRecord& record : *told) {
      if (record.outcome == kPassed) passed = record;
    }
    BoardRecord settle;
    if (passed) {
      // Stored already: writing it again only marks its number used.
      settle = *passed;
    } else {
      settle.id = "reclaimed-" + series + "-" + std::to_string(number.number) + "-" + number.time;
      settle.time = number.time;
      settle.station = holder.station;
      settle.action = "program";
      settle.outcome = kInterrupted;
      settle.exitCode = 1;
      settle.message = kInterruptedText;
      settle.series = series;
      settle.serial = number.number;
    }
    if (!connection->finish(settle, error)) {
      failed(error);
      return std::nullopt;
    }
    decided.push_back({number.number, passed.has_value()});
  }
  return decided;
}

std::optional<std::vector<BoardRecord>> Store::records(const RecordFilter& filter,
                                                       std::string& error) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Connection* connection = this->connection(error);
  if (connection == nullptr) return std::nullopt;
  std::optional<std::vector<BoardRecord>> found = connection->records(filter, error);
  if (!found) failed(error);
  return found;
}

std::optional<int> Store::insert(const std::vector<BoardRecord>& records, std::string& error) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Connection* connection = this->connection(error);
  if (connection == nullptr) return std::nullopt;
  std::optional<int> added = connection->insert(records, error);
  if (!added) failed(error);
  return added;
}

std::optional<SeriesState> Store::state(const std::string& series, std::string& error) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Connection* connection = this->connection(error);
  if (connection == nullptr) return std::nullopt;
  std::optional<SeriesState> found = connection->state(series, error);
  if (!found) failed(error);
  return found;
}

}  // namespace kesto::store
