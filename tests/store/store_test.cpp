// The store's numbers and records on SQLite and on PostgreSQL: the serial rules under
// several processes at once, the spool while the store is away, a dead station's
// numbers decided from the records, and the schema's version.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "kesto/store/record_json.h"
#include "tests/platform/child_process.h"
#include "tests/store/store_fixture.h"

namespace kesto::test {
namespace {

using store::BoardRecord;

const store::Holder kStation{"line-1", "bench-pc", 4242};

BoardRecord boardRecord(const std::string& outcome, std::optional<uint64_t> serial,
                        const std::string& station = kStation.station) {
  BoardRecord r;
  r.id = store::newRecordId(station);
  r.time = "2026-12-31T10:00:00.000Z";
  r.station = station;
  r.cable = "parport";
  r.port = 1;
  r.action = "program";
  r.outcome = outcome;
  r.exitCode = outcome == store::kPassed ? 0 : 1;
  r.message = outcome == store::kPassed ? "Operation completed successfully!" : "Verify failed!";
  if (serial) {
    r.series = "main";
    r.serial = serial;
  }
  r.seconds = 1.5;
  return r;
}

TEST_P(StoreTest, NumbersAreTakenUsedAndGivenBackLowestFirst) {
  auto store = openStore();
  ASSERT_TRUE(store);
  std::string error;
  EXPECT_FALSE(store->prepareSeries("main", std::nullopt, error));
  EXPECT_NE(error.find("does not exist: make it with --series-start N"), std::string::npos) << error;
  ASSERT_TRUE(store->prepareSeries("main", 1000, error)) << error;
  ASSERT_TRUE(store->prepareSeries("main", 1000, error)) << error;
  EXPECT_FALSE(store->prepareSeries("main", 5, error));
  EXPECT_NE(error.find("exists with another start (1000)"), std::string::npos) << error;

  std::vector<uint64_t> taken;
  for (int i = 0; i < 4; ++i) taken.push_back(store->take("main", kStation, error).value_or(0));
  EXPECT_EQ(taken, (std::vector<uint64_t>{1000, 1001, 1002, 1003}));
  // 1002 and 1001 fail and go back; the next boards get them, lowest first.
  EXPECT_EQ(store->record(boardRecord(store::kFailed, 1002), error), store::RecordFate::kWritten);
  EXPECT_EQ(store->record(boardRecord(store::kFailed, 1001), error), store::RecordFate::kWritten);
  EXPECT_EQ(store->record(boardRecord(store::kPassed, 1000), error), store::RecordFate::kWritten);
  EXPECT_EQ(store->take("main", kStation, error), 1001u);
  EXPECT_EQ(store->take("main", kStation, error), 1002u);
  EXPECT_EQ(store->take("main", kStation, error), 1004u);

  const auto state = store->state("main", error);
  ASSERT_TRUE(state) << error;
  EXPECT_EQ(state->used, (std::vector<uint64_t>{1000}));
  EXPECT_TRUE(state->free.empty());
  EXPECT_EQ(state->taken.size(), 4u);
  EXPECT_EQ(state->next, 1005u);
}

TEST_P(StoreTest, StationsAtOnceNeverShareANumberAndLeaveNoGap) {
  {
    auto store = openStore();
    std::string error;
    ASSERT_TRUE(store->prepareSeries("main", 1, error)) << error;
  }
  constexpr int kStations = 4;
  constexpr int kBoards = 25;
  std::vector<pid_t> children;
  for (int s = 0; s < kStations; ++s) {
    children.push_back(startChild([&, s]() {
      auto store = openStore();
      const store::Holder holder{"line-" + std::to_string(s), "bench-pc", 100 + s};
      for (int b = 0; b < kBoards; ++b) {
        std::string error;
        const std::optional<uint64_t> number = store->take("main", holder, error);
        if (!number) return 1;
        // Every fourth board fails verify and gives its number back.
        const std::string outcome = b % 4 == 3 ? store::kFailed : store::kPassed;
        if (store->record(boardRecord(outcome, number, holder.station), error) !=
            store::RecordFate::kWritten) {
          return 2;
        }
      }
      return 0;
    }));
  }
  for (const pid_t child : children) EXPECT_EQ(waitChild(child), 0);

  auto store = openStore();
  std::string error;
  const auto records = store->records({}, error);
  ASSERT_TRUE(records) << error;
  EXPECT_EQ(records->size(), static_cast<size_t>(kStations * kBoards));
  std::set<uint64_t> passed;
  size_t passedRuns = 0;
  for (const BoardRecord& r : *records) {
    if (r.outcome != store::kPassed) continue;
    ++passedRuns;
    passed.insert(*r.serial);
  }
  EXPECT_EQ(passed.size(), passedRuns) << "a number on two passed boards";
  const auto state = store->state("main", error);
  ASSERT_TRUE(state) << error;
  EXPECT_TRUE(state->taken.empty());
  // Every number below next is used by a passed board or free with a failed record.
  std::set<uint64_t> accounted(state->used.begin(), state->used.end());
  EXPECT_EQ(accounted, passed);
  accounted.insert(state->free.begin(), state->free.end());
  EXPECT_EQ(accounted.size(), state->next - 1);
  EXPECT_EQ(*accounted.rbegin(), state->next - 1);
}

// Stations started at once on a store that nobody has opened yet: each opens it (the
// first ones make it and its schema while the others wait) and takes a number.
TEST_P(StoreTest, StationsOpeningAFreshStoreAtOnceAllOpenIt) {
  constexpr int kStations = 6;
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> children;
  for (int s = 0; s < kStations; ++s) {
    children.push_back(startChild([&, s]() {
      close(go[1]);
      char start = 0;
      if (read(go[0], &start, 1) != 1) return 3;
      auto store = openStore();
      std::string error;
      if (!store->reachable(error)) {
        std::fprintf(stderr, "station %d: %s\n", s, error.c_str());
        return 1;
      }
      const store::Holder holder{"line-" + std::to_string(s), "bench-pc", 100 + s};
      return store->prepareSeries("main", 1, error) && store->take("main", holder, error) ? 0 : 2;
    }));
  }
  close(go[0]);
  ASSERT_EQ(write(go[1], "gggggg", kStations), kStations);
  close(go[1]);
  for (const pid_t child : children) EXPECT_EQ(waitChild(child), 0);
  std::string error;
  const auto state = openStore()->state("main", error);
  ASSERT_TRUE(state) << error;
  EXPECT_EQ(state->taken.size(), static_cast<size_t>(kStations));
}

TEST_P(StoreTest, ADeadStationsNumbersAreDecidedFromTheRecords) {
  auto store = openStore();
  std::string error;
  ASSERT_TRUE(store->prepareSeries("main", 1, error)) << error;
  // A station process took two numbers and died; the second board's passed record came
  // into the store afterwards, from the station's log.
  const pid_t dead = startChild([] { return 0; });
  waitChild(dead);
  const store::Holder died{"line-1", "bench-pc", dead};
  ASSERT_EQ(store->take("main", died, error), 1u);
  ASSERT_EQ(store->take("main", died, error), 2u);
  ASSERT_EQ(store->insert({boardRecord(store::kPassed, 2)}, error), 1) << error;
  // A number another live process of this host holds stays its own.
  const store::Holder live{"line-1", "bench-pc", static_cast<long>(::getpid())};
  ASSERT_EQ(store->take("main", live, error), 3u);

  const store::Holder restarted{"line-1", "bench-pc", 999999};
  const auto reclaimed = store->reclaim("main", restarted, error);
  ASSERT_TRUE(reclaimed) << error;
  ASSERT_EQ(reclaimed->size(), 2u);
  EXPECT_EQ((*reclaimed)[0].number, 1u);
  EXPECT_FALSE((*reclaimed)[0].used);
  EXPECT_EQ((*reclaimed)[1].number, 2u);
  EXPECT_TRUE((*reclaimed)[1].used);

  const auto state = store->state("main", error);
  EXPECT_EQ(state->free, (std::vector<uint64_t>{1}));
  EXPECT_EQ(state->used, (std::vector<uint64_t>{2}));
  ASSERT_EQ(state->taken.size(), 1u);
  EXPECT_EQ(state->taken[0].number, 3u);
  // The interrupted board has its record; the given-back number goes to the next board.
  store::RecordFilter filter;
  filter.serial = 1;
  const auto history = store->records(filter, error);
  ASSERT_EQ(history->size(), 1u);
  EXPECT_EQ((*history)[0].outcome, store::kInterrupted);
  EXPECT_EQ(store->take("main", restarted, error), 1u);
}

// A server that can be away: an SQLite file never is.
class ServerStoreTest : public StoreTest {};

TEST_P(ServerStoreTest, RecordsAreSpooledWhileTheStoreIsAwayAndWrittenLater) {
  auto store = openStore();
  std::string error;
  ASSERT_TRUE(store->prepareSeries("main", 1, error)) << error;
  ASSERT_EQ(store->take("main", kStation, error), 1u);
  ASSERT_TRUE(server_->stop());
  EXPECT_FALSE(store->take("main", kStation, error)) << "a number taken from a stopped server";
  EXPECT_EQ(store->record(boardRecord(store::kPassed, 1), error), store::RecordFate::kSpooled);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(store->pending(), 1);
  EXPECT_EQ(store->replay(), 1);
  ASSERT_TRUE(server_->start());
  EXPECT_EQ(store->replay(), 0);
  EXPECT_EQ(store->pending(), 0);
  const auto state = store->state("main", error);
  ASSERT_TRUE(state) << error;
  EXPECT_EQ(state->used, (std::vector<uint64_t>{1}));
  EXPECT_EQ(store->records({}, error)->size(), 1u);
  // Writing the same record again changes nothing.
  EXPECT_EQ(store->insert({(*store->records({}, error))[0]}, error), 0);
}

TEST_P(StoreTest, ANewerSchemaIsRefusedAndAMissingOneMade) {
  { ASSERT_TRUE(openStore()); }
  std::string error;
  ASSERT_TRUE(openStore()->reachable(error)) << error;
  ASSERT_TRUE(execute("UPDATE kesto_schema SET version = 99"));
  EXPECT_FALSE(openStore()->reachable(error));
  EXPECT_NE(error.find("schema is version 99, newer than this program knows (1)"), std::string::npos)
      << error;
}

TEST_P(StoreTest, AnImportedLogIsStoredOnce) {
  auto store = openStore();
  const std::string lines[] = {
      R"j({"time":"2026-12-31T10:00:01.000Z","host":"pc","port":1,"base":"0x378","signature":"0x01","device":"Vantrel QM4870 (Rev 1)","action":"program","file":"blink.hex","format":"hex","bytes":120,"crc32":"0x1234ABCD","serial":7,"lock_flags":0,"seconds":1.25,"result":2147483648,"message":"Operation completed successfully!","exit":0})j",
      R"j({"time":"2026-12-31T10:00:03.000Z","host":"pc","port":1,"base":"0x378","signature":null,"device":null,"action":"program","file":"blink.hex","format":"hex","bytes":120,"crc32":"0x1234ABCD","serial":null,"lock_flags":0,"seconds":0.5,"result":2147483653,"message":"Device info could not be obtained!","exit":1})j",
  };
  std::vector<BoardRecord> records;
  for (const std::string& line : lines) records.push_back(*store::recordFromLogLine(line));
  std::string error;
  EXPECT_EQ(store->insert(records, error), 2) << error;
  EXPECT_EQ(store->insert(records, error), 0) << error;
  const auto stored = store->records({}, error);
  ASSERT_EQ(stored->size(), 2u);
  EXPECT_EQ((*stored)[0].outcome, store::kPassed);
  EXPECT_EQ((*stored)[0].serial, 7u);
  EXPECT_EQ((*stored)[0].deviceCrc32, 0x1234ABCDu);
  EXPECT_EQ((*stored)[0].signature, 1u);
  EXPECT_EQ((*stored)[1].outcome, store::kFailed);
  EXPECT_EQ((*stored)[1].station, "pc");
}

TEST_P(StoreTest, RecordsAreFilteredByTimeStationAndSerial) {
  auto store = openStore();
  std::string error;
  BoardRecord early = boardRecord(store::kPassed, 5);
  BoardRecord late = boardRecord(store::kFailed, 6, "line-2");
  late.time = "2026-12-31T12:00:00.000Z";
  late.firstDifference = "0x0040: expected 0x12, read 0x13";
  late.fileCrc32 = 0xFFFFFFFFu;
  ASSERT_EQ(store->insert({late, early}, error), 2) << error;
  store::RecordFilter since;
  since.since = "2026-12-31T11";
  EXPECT_EQ(store->records(since, error)->size(), 1u);
  store::RecordFilter station;
  station.station = "line-1";
  EXPECT_EQ((*store->records(station, error))[0].serial, 5u);
  const auto all = store->records({}, error);
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[0].id, early.id) << "in time order";
  EXPECT_EQ((*all)[1].firstDifference, late.firstDifference);
  EXPECT_EQ((*all)[1].fileCrc32, late.fileCrc32);
  EXPECT_DOUBLE_EQ((*all)[1].seconds, 1.5);
}

INSTANTIATE_TEST_SUITE_P(Server, ServerStoreTest, ::testing::Values(Kind::kPostgresql), kindName);
INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, ::testing::Values(Kind::kSqlite, Kind::kPostgresql),
                         kindName);

}  // namespace
}  // namespace kesto::test
