// The store's questions on the C interface: report, history, CSV export, log import and
// the reclaim of a station's numbers; and the time as its records write it.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "kesto/kesto.h"
#include "kesto/store/record_json.h"
#include "kesto/store/report.h"
#include "kesto/store/store.h"
#include "platform/descriptor_io.h"
#include "platform/host_name.h"
#include "platform/kesto_assert.h"
#include "platform/stores.h"
#include "platform/utc_time.h"

using namespace kesto;

namespace {

std::optional<std::string> given(const char* text) {
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

struct Answer {
  int outcome = KESTO_RUN_SUCCEEDED;
  std::string text;     // the answer's text, for out
  std::string problem;  // why it has none
};

Answer refused(std::string problem) {
  return {KESTO_RUN_REFUSED, {}, std::move(problem)};
}

Answer failed(const store::Store& store, const std::string& error) {
  return {KESTO_RUN_FAILED, {}, "the store " + store.shown() + " cannot be read or written: " + error};
}

// The log's records, each line that holds one; the number of the first line that does
// not, in bad.
std::optional<std::vector<store::BoardRecord>> logRecords(const std::string& path, std::string& problem) {
  std::ifstream file(path);
  if (!file) {
    problem = "the log " + path + " cannot be read: " + std::strerror(errno);
    return std::nullopt;
  }
  std::vector<store::BoardRecord> records;
  std::string line;
  for (long number = 1; std::getline(file, line); ++number) {
    if (line.empty()) continue;
    std::optional<store::BoardRecord> record = store::recordFromLogLine(line);
    if (!record) {
      problem = "the log " + path + " holds no board's record on its line " + std::to_string(number);
      return std::nullopt;
    }
    records.push_back(std::move(*record));
  }
  return records;
}

Answer answer(const KestoStoreQuery& q) {
  if (q.store == nullptr || *q.store == '\0') return refused("no store given");
  const std::optional<std::string> since = given(q.since);
  if (since && !platform::isUtcTimePrefix(*since)) {
    return refused("the time " + *since +
                   " is not a UTC time: 2026-12-31, 2026-12-31T08:00 or 2026-12-31T08:00:00");
  }
  const std::string spool = q.spool != nullptr ? q.spool : platform::storePath(platform::Store::kSpool);
  std::string error;
  std::unique_ptr<store::Store> store = store::Store::open(q.store, spool, error);
  if (!store) return refused("the store " + store::maskedUrl(q.store) + " cannot be used: " + error);
  store::RecordFilter filter;
  if (since) {
    filter.since = *since;
    // The stored times have a T; a space stands for it in a time given.
    std::replace(filter.since->begin(), filter.since->end(), ' ', 'T');
  }
  filter.station = given(q.station);
  Answer done;
  switch (q.question) {
    case KESTO_STORE_REPORT:
    case KESTO_STORE_EXPORT_CSV: {
      const auto records = store->records(filter, error);
      if (!records) return failed(*store, error);
      if (q.question == KESTO_STORE_EXPORT_CSV) {
        done.text = store::recordsCsv(*records);
        break;
      }
      store::Report report = store::reportOf(*records);
      report.pending = std::max(store->pending(), 0);
      done.text = q.json ? store::reportJson(report) : store::reportTable(report);
      break;
    }
    case KESTO_STORE_HISTORY: {
      store::RecordFilter serial;
      serial.series = given(q.series);
      serial.serial = q.serial;
      const auto records = store->records(serial, error);
      if (!records) return failed(*store, error);
      done.text = store::historyText(*records);
      break;
    }
    case KESTO_STORE_IMPORT_LOG: {
      if (q.file == nullptr) return refused("no log given");
      std::string problem;
      const auto records = logRecords(q.file, problem);
      if (!records) return refused(problem);
      const std::optional<int> added = store->insert(*records, error);
      if (!added) return failed(*store, error);
      done.text = std::to_string(*added) + " of " + std::to_string(records->size()) +
                  " records of " + q.file + " were new to the store\n";
      break;
    }
    case KESTO_STORE_RECLAIM: {
      if (q.series == nullptr) return refused("no series given");
      const std::string host = platform::hostName();
      const store::Holder holder{q.station != nullptr ? q.station : host, host, 0};
      const auto reclaimed = store->reclaim(q.series, holder, error);
      if (!reclaimed) return failed(*store, error);
      for (const store::Reclaimed& number : *reclaimed) {
        done.text += "Serial number " + std::to_string(number.number) + " of " + holder.station +
                     (number.used ? ": used, its board passed\n" : ": given back, its board was interrupted\n");
      }
      done.text += std::to_string(reclaimed->size()) + " number(s) of the series \"" + q.series +
                   "\" that " + holder.station + " held decided\n";
      break;
    }
    default:
      return refused("no such question of the store");
  }
  return done;
}

}  // namespace

extern "C" KESTO_API int kestoStoreQuery(const KestoStoreQuery* query, int out, char** problem) {
  KESTO_ASSERT(query != nullptr && problem != nullptr);
  KestoStoreQuery q;
  std::memset(&q, 0, sizeof q);
  std::memcpy(&q, query, std::min<size_t>(query->size, sizeof q));
  *problem = nullptr;
  Answer found;
  try {
    found = answer(q);
  } catch (const std::bad_alloc&) {
    found = {KESTO_RUN_FAILED, {}, "not enough memory"};
  }
  if (found.outcome == KESTO_RUN_SUCCEEDED &&
      !platform::writeWhole(out, found.text.data(), found.text.size())) {
    found = {KESTO_RUN_FAILED, {}, std::string("the answer cannot be written: ") + std::strerror(errno)};
  }
  if (found.outcome != KESTO_RUN_SUCCEEDED) *problem = strdup(found.problem.c_str());
  return found.outcome;
}

extern "C" KESTO_API void kestoUtcTime(char text[KESTO_UTC_TIME_SIZE]) {
  KESTO_ASSERT(text != nullptr);
  const std::string now = platform::utcNow();
  KESTO_ASSERT(now.size() < KESTO_UTC_TIME_SIZE);
  std::memcpy(text, now.c_str(), now.size() + 1);
}
