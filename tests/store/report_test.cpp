// The report's figures, a history and the CSV export from a handful of records.
#include <gtest/gtest.h>

#include "kesto/store/report.h"

namespace kesto::test {
namespace {

store::BoardRecord run(const char* station, const char* outcome, std::optional<uint64_t> serial,
                       double seconds, const char* message = "Verify failed!") {
  store::BoardRecord r;
  r.id = std::string(station) + std::to_string(seconds);
  r.station = station;
  r.outcome = outcome;
  r.message = std::string(outcome) == store::kPassed ? "Operation completed successfully!" : message;
  r.series = "main";
  r.serial = serial;
  r.seconds = seconds;
  return r;
}

TEST(Report, CountsYieldAndCycleTimePerStationAndInTotal) {
  std::vector<store::BoardRecord> records = {
      run("a", store::kFailed, 1, 1.0),
      run("a", store::kPassed, 1, 2.0),  // the same board again: passed, not at its first run
      run("a", store::kPassed, 2, 3.0),
      run("b", store::kFailed, std::nullopt, 4.0, "Device info could not be obtained!"),
      run("b", store::kPassed, 3, 10.0),
  };
  const store::Report report = store::reportOf(records);
  ASSERT_EQ(report.stations.size(), 2u);
  const store::Figures& a = report.stations[0];
  EXPECT_EQ(a.station, "a");
  EXPECT_EQ(a.boards, 3);
  EXPECT_EQ(a.passed, 2);
  EXPECT_EQ(a.firstPass, 1);
  EXPECT_EQ(a.failedByKind.at("Verify failed!"), 1);
  EXPECT_DOUBLE_EQ(a.meanSeconds, 2.0);
  EXPECT_DOUBLE_EQ(a.p95Seconds, 3.0);
  EXPECT_EQ(report.total.boards, 5);
  EXPECT_EQ(report.total.passed, 3);
  EXPECT_EQ(report.total.firstPass, 2);
  EXPECT_DOUBLE_EQ(report.total.meanSeconds, 4.0);
  EXPECT_DOUBLE_EQ(report.total.p95Seconds, 10.0);

  const std::string table = store::reportTable(report);
  EXPECT_NE(table.find("a                      3       2       1      33.3 %     2.000     3.000"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find("  b: 1 x Device info could not be obtained!"), std::string::npos) << table;
  const std::string json = store::reportJson(report);
  EXPECT_NE(json.find("\"first_pass_yield\": 0.4"), std::string::npos) << json;
}

TEST(Report, CsvQuotesWhatNeedsIt) {
  store::BoardRecord r = run("a,1", store::kFailed, 9, 1.25, "said \"no\"");
  r.fileCrc32 = 0xABCDu;
  const std::string csv = store::recordsCsv({r});
  EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
            "id,time,station,cable,port,action,outcome,exit,message,series,serial,file,file_crc32,"
            "device_bytes,device_crc32,signature,seconds,first_difference");
  EXPECT_NE(csv.find("\"a,11.250000\",,\"a,1\",,0,,failed,0,\"said \"\"no\"\"\",main,9,,0x0000ABCD,,,,1.250,\r\n"),
            std::string::npos)
      << csv;
}

}  // namespace
}  // namespace kesto::test
