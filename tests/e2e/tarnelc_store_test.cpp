// A line of tarnelc --loop stations on one production store, SQLite and PostgreSQL:
// shared serial series, a station killed mid-board and started again, a server
// restarted under the line, and the store's questions checked against the JSON logs.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "kesto/store/store.h"
#include "tests/e2e/log_records.h"
#include "tests/e2e/run_program.h"
#include "tests/e2e/tarnelc_fixture.h"
#include "tests/e2e/watchdog.h"
#include "tests/support/postgres_server.h"

namespace kesto::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr auto kLimit = std::chrono::seconds(240);
// Long enough for a station's query (every 300 ms) to see the board gone.
constexpr auto kTakenOff = 700ms;
const std::string kDone = "Operation completed successfully!";
// Byte 0x0081 of the small program keeps bit 0 at 1: verify fails.
const char* const kStuckBoard = "stuck=0x0081:0x01";

enum class Kind { kSqlite, kPostgresql };

// One tarnelc --loop station on its own virtual board, with its output read line by line.
class Station {
 public:
  Station(const std::vector<std::string>& command, const std::string& state,
          const std::string& plug)
      : plug_(plug), program_(start(command, state, plug)), watchdog_(program_.pid(), kLimit) {}
  ~Station() {
    if (!finished_) kill(SIGKILL);
  }
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  pid_t pid() const { return program_.pid(); }
  void putOn(bool stuck) const { std::ofstream(plug_) << (stuck ? kStuckBoard : ""); }
  void takeOff() const { std::filesystem::remove(plug_); }
  // What the line of board n's end tells ("Board 3, serial number 7: Verify failed!",
  // "Board 4: The store ..."): its text after the board; empty when the station ended first.
  std::string awaitBoard(int n) {
    const std::string board = "Board " + std::to_string(n);
    for (std::string got = program_.readLine(); !got.empty(); got = program_.readLine()) {
      if (got.rfind(board + ": ", 0) == 0) return got.substr(board.size() + 2);
      if (got.rfind(board + ", serial number ", 0) == 0) return got.substr(got.find(": ") + 2);
    }
    return {};
  }
  void kill(int signal) {
    ::kill(program_.pid(), signal);
    if (signal == SIGKILL) finish();
  }
  ProgramResult finish() {
    result_ = program_.finish();
    finished_ = true;
    EXPECT_FALSE(watchdog_.fired()) << "a station did not end in time";
    return result_;
  }

 private:
  // The station's board: its own state file and plug file.
  static const std::vector<std::string>& start(const std::vector<std::string>& command,
                                               const std::string& state, const std::string& plug) {
    setenv("KESTO_VIRTUAL_TARGET", state.c_str(), 1);
    setenv("KESTO_VIRTUAL_OPTIONS", ("clock=24,plug=" + plug).c_str(), 1);
    return command;
  }
  std::string plug_;
  RunningProgram program_;
  Watchdog watchdog_;
  bool finished_ = false;
  ProgramResult result_;
};

class TarnelcStore : public TarnelcTest, public ::testing::WithParamInterface<Kind> {
 protected:
  void SetUp() override {
    writeFile("small.hex", hexText(kSmallProgram));
    if (GetParam() == Kind::kSqlite) {
      url_ = "sqlite:" + path("line.db");
      return;
    }
    if (PostgresServer::binaries().empty()) {
      GTEST_SKIP() << "PostgreSQL server binaries are not installed (/usr/lib/postgresql/*/bin): "
                      "the line is not run on PostgreSQL here";
    }
    server_ = std::make_unique<PostgresServer>();
    ASSERT_TRUE(server_->ok()) << server_->failure();
    url_ = server_->url();
  }

  // tarnelc with --store and these arguments ("@name" for path("name"), not in the URL).
  std::vector<std::string> storeCommand(const std::string& url,
                                        const std::vector<std::string>& arguments) const {
    std::vector<std::string> all = command(arguments);
    all.insert(all.begin() + 1, {"--store", url});
    return all;
  }
  std::vector<std::string> stationCommand(int n) const {
    return storeCommand(url_, {"--loop", "-q", "-p", "--series", "main", "--series-start", "1",
                               "--serial", "0x7000:4:le", "--station", "line-" + std::to_string(n),
                               "--log", "@line-" + std::to_string(n) + ".log", "@small.hex"});
  }
  std::unique_ptr<Station> startStation(int n) const {
    return std::make_unique<Station>(stationCommand(n), path("board" + std::to_string(n) + ".state"),
                                     path("board" + std::to_string(n) + ".plug"));
  }
  // Boards first to last on the station, every fourth one failing verify; the line each
  // ended with.
  static std::vector<std::string> runBoards(Station& station, int first, int last, int shown) {
    std::vector<std::string> ends;
    for (int board = first; board <= last; ++board, ++shown) {
      station.putOn(board % 4 == 0);
      ends.push_back(station.awaitBoard(shown));
      station.takeOff();
      if (ends.back().empty()) break;
      std::this_thread::sleep_for(kTakenOff);
    }
    return ends;
  }
  std::unique_ptr<store::Store> openStore() const {
    std::string error;
    store::OpenSeams seams;
    seams.modulePaths = {GetParam() == Kind::kSqlite ? KESTO_TEST_SQLITE_MODULE
                                                     : KESTO_TEST_POSTGRESQL_MODULE};
    auto opened = store::Store::open(url_, path("test.spool"), error, seams);
    EXPECT_TRUE(opened) << error;
    return opened;
  }
  ProgramResult ask(const std::vector<std::string>& arguments) const {
    return runProgram(storeCommand(url_, arguments));
  }
  // What the store's numbers and records say together: every passed board holds a number
  // of its own, and every number below the next is used by one or given back after a
  // record that tells why.
  void expectNumbersAccounted(const std::vector<store::BoardRecord>& records) const {
    std::string error;
    const auto state = openStore()->state("main", error);
    ASSERT_TRUE(state) << error;
    EXPECT_TRUE(state->taken.empty()) << state->taken.size() << " numbers still taken";
    std::set<uint64_t> passed;
    std::map<uint64_t, int> notPassed;
    for (const store::BoardRecord& r : records) {
      if (!r.serial) continue;
      if (r.outcome == store::kPassed) {
        EXPECT_TRUE(passed.insert(*r.serial).second) << "number " << *r.serial << " on two boards";
      } else {
        ++notPassed[*r.serial];
      }
    }
    EXPECT_EQ(std::set<uint64_t>(state->used.begin(), state->used.end()), passed);
    for (const uint64_t number : state->free) {
      EXPECT_GT(notPassed[number], 0) << "number " << number << " free without a record";
    }
    EXPECT_EQ(state->used.size() + state->free.size(), state->next - 1) << "a gap in the numbers";
  }

  std::unique_ptr<PostgresServer> server_;
  std::string url_;
};

TEST_P(TarnelcStore, FourStationsShareASeriesAndAKilledOnesNumberIsReclaimed) {
  constexpr int kStations = 4;
  constexpr int kBoards = 25;
  constexpr int kKilledAt = 10;  // the board of the last station during which it is killed
  std::vector<std::unique_ptr<Station>> stations;
  for (int n = 1; n <= kStations; ++n) stations.push_back(startStation(n));
  std::vector<std::vector<std::string>> ends(kStations + 1);
  std::atomic<long> killedNumber{-1};
  std::vector<std::thread> drivers;
  for (int n = 1; n < kStations; ++n) {
    drivers.emplace_back([&, n] { ends[n] = runBoards(*stations[n - 1], 1, kBoards, 1); });
  }
  drivers.emplace_back([&] {
    Station& last = *stations[kStations - 1];
    ends[kStations] = runBoards(last, 1, kKilledAt - 1, 1);
    // Put on, and killed once its number is taken: mid-board.
    last.putOn(false);
    auto store = openStore();
    for (int tries = 0; tries < 4000 && killedNumber < 0; ++tries) {
      std::string error;
      if (const auto state = store->state("main", error)) {
        for (const store::TakenNumber& taken : state->taken) {
          if (taken.pid == last.pid()) killedNumber = static_cast<long>(taken.number);
        }
      }
      if (killedNumber < 0) std::this_thread::sleep_for(2ms);
    }
    last.kill(SIGKILL);
    // Its next start decides the number, then runs the board still on it and the rest.
    stations[kStations - 1] = startStation(kStations);
    const auto more = runBoards(*stations[kStations - 1], kKilledAt, kBoards, 1);
    ends[kStations].insert(ends[kStations].end(), more.begin(), more.end());
  });
  for (std::thread& driver : drivers) driver.join();
  ASSERT_GE(killedNumber, 0) << "the last station never took a number";
  std::map<int, ProgramResult> results;
  for (int n = 1; n <= kStations; ++n) {
    stations[n - 1]->kill(SIGINT);
    results[n] = stations[n - 1]->finish();
  }
  for (int n = 1; n <= kStations; ++n) {
    ASSERT_EQ(ends[n].size(), static_cast<size_t>(kBoards)) << "station " << n << "\n" << results[n].err;
    for (int board = 1; board <= kBoards; ++board) {
      EXPECT_EQ(ends[n][board - 1], board % 4 == 0 ? "Verify failed!" : kDone)
          << "station " << n << " board " << board;
    }
  }
  EXPECT_NE(results[kStations].err.find("Serial number " + std::to_string(killedNumber) +
                                        ", left taken by this station, is given back"),
            std::string::npos)
      << results[kStations].err;

  std::string error;
  const auto records = openStore()->records({}, error);
  ASSERT_TRUE(records) << error;
  // Each station's boards, and the one the kill interrupted.
  EXPECT_EQ(records->size(), static_cast<size_t>(kStations * kBoards + 1));
  int passed = 0;
  int interrupted = 0;
  for (const store::BoardRecord& r : *records) {
    passed += r.outcome == store::kPassed ? 1 : 0;
    if (r.outcome == store::kInterrupted) {
      ++interrupted;
      EXPECT_EQ(r.serial, static_cast<uint64_t>(killedNumber));
      EXPECT_EQ(r.station, "line-4");
    }
  }
  EXPECT_EQ(passed, kStations * (kBoards - kBoards / 4));
  EXPECT_EQ(interrupted, 1);
  expectNumbersAccounted(*records);

  const ProgramResult report = ask({"--report", "--json"});
  ASSERT_EQ(report.status, 0) << report.err;
  const json figures = json::parse(report.out);
  EXPECT_EQ(figures["total"]["boards"], records->size());
  EXPECT_EQ(figures["total"]["passed"], passed);
  EXPECT_EQ(figures["total"]["failed"]["Verify failed!"], kStations * (kBoards / 4));
  ASSERT_EQ(figures["stations"].size(), static_cast<size_t>(kStations));
  for (const json& station : figures["stations"]) {
    EXPECT_EQ(station["boards"], station["station"] == "line-4" ? kBoards + 1 : kBoards);
    EXPECT_EQ(station["passed"], kBoards - kBoards / 4);
  }
}

TEST_P(TarnelcStore, HistoryExportAndImportTellWhatTheLogsTell) {
  auto station = startStation(1);
  const auto ends = runBoards(*station, 1, 5, 1);
  station->kill(SIGINT);
  const ProgramResult run = station->finish();
  ASSERT_EQ(ends.size(), 5u) << run.err;
  const auto log = logRecords(path("line-1.log"));
  ASSERT_EQ(log.size(), 5u);

  // The failed board gave number 4 back; the fifth board took it again.
  const ProgramResult history = ask({"--history", "4"});
  ASSERT_EQ(history.status, 0) << history.err;
  const std::vector<std::string> lines = linesOf(history.out);
  ASSERT_EQ(lines.size(), 2u) << history.out;
  EXPECT_NE(lines[0].find("failed"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("Verify failed!"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("passed"), std::string::npos) << lines[1];
  int logged = 0;
  for (const auto& record : log) logged += record["serial"] == 4 ? 1 : 0;
  EXPECT_EQ(logged, 2);

  const ProgramResult csv = ask({"--export", "csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  std::vector<std::string> rows;
  std::istringstream text(csv.out);
  for (std::string row; std::getline(text, row);) rows.push_back(row);
  ASSERT_EQ(rows.size(), log.size() + 1) << csv.out;
  for (size_t i = 0; i < log.size(); ++i) {
    const std::string serial = ",main," + std::to_string(log[i]["serial"].get<int>()) + ",";
    EXPECT_NE(rows[i + 1].find(",line-1,parport,1,program,"), std::string::npos) << rows[i + 1];
    EXPECT_NE(rows[i + 1].find(serial), std::string::npos) << rows[i + 1];
    EXPECT_NE(rows[i + 1].find(log[i]["message"].get<std::string>()), std::string::npos);
  }

  // The log into a store of its own, twice: its records once.
  const std::string other = "sqlite:" + path("imported.db");
  const ProgramResult first =
      runProgram(command({"--store", other, "--import-log", "@line-1.log"}));
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("5 of 5 records"), std::string::npos) << first.out;
  const ProgramResult again =
      runProgram(command({"--store", other, "--import-log", "@line-1.log"}));
  EXPECT_NE(again.out.find("0 of 5 records"), std::string::npos) << again.out;
  const ProgramResult imported = runProgram(command({"--store", other, "--history", "4"}));
  EXPECT_EQ(linesOf(imported.out).size(), 2u) << imported.out;
  const ProgramResult report = runProgram(command({"--store", other, "--report", "--json"}));
  const json figures = json::parse(report.out);
  EXPECT_EQ(figures["total"]["boards"], 5);
  EXPECT_EQ(figures["total"]["passed"], 4);
}

// A board on another cable than the parallel port is recorded by its cable's kind.
TEST_P(TarnelcStore, ABoardOnAnotherCableIsRecordedByItsKind) {
  writeFile("small.hex", hexText(kSmallProgram));
  for (const char* cable : {"gpio", "ftdi"}) {
    const ProgramResult run = ask({"--cable", cable, "-p", "@small.hex"});
    EXPECT_EQ(run.status, 0) << run.err;
  }
  const ProgramResult csv = ask({"--export", "csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_NE(csv.out.find(",gpio,0,program,"), std::string::npos) << csv.out;
  EXPECT_NE(csv.out.find(",ftdi,0,program,"), std::string::npos) << csv.out;
  EXPECT_EQ(csv.out.find(",parport,"), std::string::npos) << csv.out;
}

INSTANTIATE_TEST_SUITE_P(Backends, TarnelcStore, ::testing::Values(Kind::kSqlite, Kind::kPostgresql),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           return info.param == Kind::kSqlite ? "Sqlite" : "Postgresql";
                         });

// The server restarted while two stations run: boards that find it away are refused
// (not touched), records that find it away wait in the spool and come in later.
class TarnelcStoreRestart : public TarnelcStore {};

TEST_P(TarnelcStoreRestart, NoBoardIsCalledGoodThatWasNotAndNoRecordIsLost) {
  constexpr int kBoards = 8;
  auto a = startStation(1);
  auto b = startStation(2);
  std::vector<std::string> endsA, endsB;
  std::thread driveA([&] { endsA = runBoards(*a, 1, kBoards, 1); });
  std::thread driveB([&] { endsB = runBoards(*b, 1, kBoards, 1); });
  std::this_thread::sleep_for(3s);
  ASSERT_TRUE(server_->stop());
  std::this_thread::sleep_for(2s);
  ASSERT_TRUE(server_->start());
  driveA.join();
  driveB.join();
  a->kill(SIGINT);
  b->kill(SIGINT);
  const ProgramResult ra = a->finish();
  const ProgramResult rb = b->finish();
  ASSERT_EQ(endsA.size(), static_cast<size_t>(kBoards)) << ra.err;
  ASSERT_EQ(endsB.size(), static_cast<size_t>(kBoards)) << rb.err;
  int good = 0;
  int refused = 0;
  for (const auto* ends : {&endsA, &endsB}) {
    for (const std::string& end : *ends) {
      if (end == kDone) {
        ++good;
      } else if (end.find("cannot give a serial number") != std::string::npos) {
        ++refused;
      } else {
        EXPECT_EQ(end, "Verify failed!");
      }
    }
  }
  // The restart was felt: a board refused its number, or a record waited in a spool.
  const size_t spooled = (ra.err + rb.err).find("the board's record waits in");
  EXPECT_TRUE(refused > 0 || spooled != std::string::npos) << ra.err << rb.err;
  // A number whose taking the restart cut off is decided as a dead station's would be.
  for (const char* station : {"line-1", "line-2"}) {
    const ProgramResult reclaim = ask({"--series", "main", "--series-reclaim", "--station", station});
    EXPECT_EQ(reclaim.status, 0) << reclaim.err;
  }
  std::string error;
  const auto records = openStore()->records({}, error);
  ASSERT_TRUE(records) << error;
  int passed = 0;
  int boards = 0;
  for (const store::BoardRecord& r : *records) {
    passed += r.outcome == store::kPassed ? 1 : 0;
    boards += r.outcome == store::kInterrupted ? 0 : 1;
  }
  // Every board has its record: the spooled ones came in with the boards after the restart.
  EXPECT_EQ(boards, 2 * kBoards);
  EXPECT_EQ(passed, good);
  for (const char* spool : {"line-1.log.spool", "line-2.log.spool"}) {
    std::ifstream file(path(spool));
    std::string kept((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "") << spool;
  }
  expectNumbersAccounted(*records);
}

INSTANTIATE_TEST_SUITE_P(Server, TarnelcStoreRestart, ::testing::Values(Kind::kPostgresql),
                         [](const ::testing::TestParamInfo<Kind>&) { return "Postgresql"; });

}  // namespace
}  // namespace kesto::test
