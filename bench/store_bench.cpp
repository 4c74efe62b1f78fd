// What the production store adds to a board: one number taken, then the board's
// record written with its number used, on SQLite and on PostgreSQL over loopback (a
// private server, as the tests start one), against what the protocol needs for a whole
// 32 KiB board at 300 kHz. The goal: at most 1 % of that.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/full_image.h"
#include "kesto/store/store.h"
#include "platform/clock.h"
#include "tests/support/postgres_server.h"

namespace {

using namespace kesto;

constexpr int kBoards = 300;
constexpr double kGoalShare = 0.01;

store::BoardRecord passedRecord(uint64_t number) {
  store::BoardRecord r;
  r.id = store::newRecordId("bench");
  r.time = "2026-12-31T10:00:00.000Z";
  r.station = "bench";
  r.cable = "parport";
  r.port = 1;
  r.action = "program";
  r.outcome = store::kPassed;
  r.message = "Operation completed successfully!";
  r.series = "main";
  r.serial = number;
  r.file = "image.hex";
  r.fileCrc32 = 0x12345678u;
  r.deviceBytes = 32768;
  r.deviceCrc32 = 0x9ABCDEF0u;
  r.signature = 1;
  r.seconds = 9.5;
  return r;
}

// Seconds per board: take, then record and use; the median of the boards.
double secondsPerBoard(const std::string& url, const std::string& module, const std::string& spool) {
  std::string error;
  store::OpenSeams seams;
  seams.modulePaths = {module};
  const std::unique_ptr<store::Store> store = store::Store::open(url, spool, error, seams);
  if (!store || !store->prepareSeries("main", 1, error)) {
    std::fprintf(stderr, "bench-store: %s\n", error.c_str());
    std::exit(1);
  }
  const store::Holder holder{"bench", "bench-host", 1};
  std::vector<double> boards;
  for (int i = 0; i < kBoards; ++i) {
    const uint64_t start = platform::monotonicNs();
    const std::optional<uint64_t> number = store->take("main", holder, error);
    if (!number || store->record(passedRecord(*number), error) != store::RecordFate::kWritten) {
      std::fprintf(stderr, "bench-store: %s\n", error.c_str());
      std::exit(1);
    }
    boards.push_back(static_cast<double>(platform::monotonicNs() - start) / 1e9);
  }
  std::sort(boards.begin(), boards.end());
  return boards[boards.size() / 2];
}

void show(const char* backend, double seconds, double board) {
  const double share = seconds / board;
  std::printf("%-22s %8.3f ms a board  %6.3f %% of the board  (goal <= %.0f %%: %s)\n", backend,
              seconds * 1e3, share * 100.0, kGoalShare * 100.0, share <= kGoalShare ? "met" : "MISSED");
}

}  // namespace

int main() {
  const double board = bench::protocolFloorSeconds();
  std::printf("A 32 KiB board at %u Hz takes at least %.2f s (erase, program, verify).\n",
              bench::kSpiHz, board);
  char folder[] = "/tmp/kesto-bench-store-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return 1;
  const std::string dir = folder;
  show("SQLite (WAL)", secondsPerBoard("sqlite:" + dir + "/line.db", KESTO_BENCH_SQLITE_MODULE, dir + "/spool"),
       board);
  if (kesto::test::PostgresServer::binaries().empty()) {
    std::printf("PostgreSQL: not measured, no server binaries in /usr/lib/postgresql/*/bin\n");
  } else {
    kesto::test::PostgresServer server(true);
    if (!server.ok()) {
      std::fprintf(stderr, "bench-store: %s\n", server.failure().c_str());
      return 1;
    }
    show("PostgreSQL (loopback)",
         secondsPerBoard(server.url(), KESTO_BENCH_POSTGRESQL_MODULE, dir + "/spool"), board);
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
