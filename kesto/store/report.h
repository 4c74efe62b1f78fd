// The questions a production engineer asks of the store, as tarnelc prints them: the
// report per station and in total (a table, or JSON), a serial number's history, and
// every record as CSV.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "kesto/store/board_record.h"

namespace kesto::store {

struct Figures {
  std::string station;  // empty for the total
  int boards = 0;
  int passed = 0;
  std::map<std::string, int> failedByKind;  // the result's text, counted
  int firstPass = 0;                        // boards that passed at their first run
  double meanSeconds = 0.0;                 // cycle time: one board's run
  double p95Seconds = 0.0;                  // its 95th percentile (nearest rank)
};

struct Report {
  std::vector<Figures> stations;  // by name
  Figures total;
  int pending = 0;  // records in the spool, not yet in the store
};

// records in time order.
Report reportOf(const std::vector<BoardRecord>& records);
std::string reportTable(const Report& report);
std::string reportJson(const Report& report);

// Every record, one a line, for --history.
std::string historyText(const std::vector<BoardRecord>& records);

// RFC 4180: a header line, then a record a line (CRLF).
std::string recordsCsv(const std::vector<BoardRecord>& records);

}  // namespace kesto::store
