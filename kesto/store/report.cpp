#include "kesto/store/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <utility>

#include "kesto/store/first_runs.h"

namespace kesto::store {
namespace {

Figures figuresOf(const std::string& station, const std::vector<const BoardRecord*>& runs) {
  Figures figures;
  figures.station = station;
  std::vector<double> seconds;
  FirstRuns firstRuns;
  for (const BoardRecord* record : runs) {
    ++figures.boards;
    seconds.push_back(record->seconds);
    const bool passed = record->outcome == kPassed;
    if (passed) {
      ++figures.passed;
    } else {
      ++figures.failedByKind[record->message.empty() ? record->outcome : record->message];
    }
    const bool first = firstRuns.first(record->station, std::to_string(record->port),
                                       record->series.value_or(""), record->serial);
    if (passed && first) ++figures.firstPass;
  }
  if (!seconds.empty()) {
    std::sort(seconds.begin(), seconds.end());
    double sum = 0.0;
    for (const double s : seconds) sum += s;
    figures.meanSeconds = sum / static_cast<double>(seconds.size());
    const size_t rank = static_cast<size_t>(std::ceil(0.95 * static_cast<double>(seconds.size())));
    figures.p95Seconds = seconds[std::max<size_t>(rank, 1) - 1];
  }
  return figures;
}

std::string percent(int part, int whole) {
  if (whole == 0) return "-";
  char text[16];
  std::snprintf(text, sizeof text, "%.1f %%", 100.0 * part / whole);
  return text;
}

std::string figuresRow(const Figures& f) {
  char row[256];
  int failed = 0;
  for (const auto& [kind, count] : f.failedByKind) failed += count;
  std::snprintf(row, sizeof row, "%-16s %7d %7d %7d %11s %9.3f %9.3f\n",
                f.station.empty() ? "total" : f.station.c_str(), f.boards, f.passed, failed,
                percent(f.firstPass, f.boards).c_str(), f.meanSeconds, f.p95Seconds);
  return row;
}

nlohmann::ordered_json figuresJson(const Figures& f) {
  nlohmann::ordered_json failed = nlohmann::ordered_json::object();
  for (const auto& [kind, count] : f.failedByKind) failed[kind] = count;
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  if (!f.station.empty()) json["station"] = f.station;
  json["boards"] = f.boards;
  json["passed"] = f.passed;
  json["failed"] = failed;
  json["first_pass"] = f.firstPass;
  json["first_pass_yield"] =
      f.boards > 0 ? nlohmann::ordered_json(static_cast<double>(f.firstPass) / f.boards) : nullptr;
  json["mean_seconds"] = f.meanSeconds;
  json["p95_seconds"] = f.p95Seconds;
  return json;
}

std::string hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
  return text;
}

template <typename T>
std::string orEmpty(const std::optional<T>& value) {
  if (!value) return {};
  if constexpr (std::is_same_v<T, std::string>) {
    return *value;
  } else {
    return std::to_string(*value);
  }
}

std::string hexOrEmpty(const std::optional<uint32_t>& value, int digits) {
  return value ? hex(*value, digits) : std::string();
}

std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string secondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

}  // namespace

Report reportOf(const std::vector<BoardRecord>& records) {
  std::map<std::string, std::vector<const BoardRecord*>> byStation;
  std::vector<const BoardRecord*> all;
  for (const BoardRecord& record : records) {
    byStation[record.station].push_back(&record);
    all.push_back(&record);
  }
  Report report;
  for (const auto& [station, runs] : byStation) report.stations.push_back(figuresOf(station, runs));
  report.total = figuresOf("", all);
  return report;
}

std::string reportTable(const Report& report) {
  std::string text =
      "station           boards  passed  failed  first pass    mean s     p95 s\n";
  for (const Figures& f : report.stations) text += figuresRow(f);
  text += figuresRow(report.total);
  for (const Figures& f : report.stations) {
    for (const auto& [kind, count] : f.failedByKind) {
      text += "  " + f.station + ": " + std::to_string(count) + " x " + kind + "\n";
    }
  }
  if (report.pending > 0) {
    text += std::to_string(report.pending) + " record(s) pending in the spool, not yet counted\n";
  }
  return text;
}

std::string reportJson(const Report& report) {
  nlohmann::ordered_json stations = nlohmann::ordered_json::array();
  for (const Figures& f : report.stations) stations.push_back(figuresJson(f));
  const nlohmann::ordered_json json = {
      {"stations", stations}, {"total", figuresJson(report.total)}, {"pending", report.pending}};
  return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string historyText(const std::vector<BoardRecord>& records) {
  std::string text;
  for (const BoardRecord& r : records) {
    char head[256];
    std::snprintf(head, sizeof head, "%s  %-12s %s %d  %-7s %-11s %8.3f s  ", r.time.c_str(),
                  r.station.c_str(), r.cable.c_str(), r.port, r.action.c_str(), r.outcome.c_str(),
                  r.seconds);
    text += head + (r.series ? *r.series + " " : std::string()) + orEmpty(r.serial) + "  " +
            r.message + "\n";
  }
  return text;
}

std::string recordsCsv(const std::vector<BoardRecord>& records) {
  std::string text =
      "id,time,station,cable,port,action,outcome,exit,message,series,serial,file,file_crc32,"
      "device_bytes,device_crc32,signature,seconds,first_difference\r\n";
  for (const BoardRecord& r : records) {
    const std::string fields[] = {r.id,
                                  r.time,
                                  r.station,
                                  r.cable,
                                  std::to_string(r.port),
                                  r.action,
                                  r.outcome,
                                  std::to_string(r.exitCode),
                                  r.message,
                                  orEmpty(r.series),
                                  orEmpty(r.serial),
                                  orEmpty(r.file),
                                  hexOrEmpty(r.fileCrc32, 8),
                                  orEmpty(r.deviceBytes),
                                  hexOrEmpty(r.deviceCrc32, 8),
                                  hexOrEmpty(r.signature, 2),
                                  secondsText(r.seconds),
                                  orEmpty(r.firstDifference)};
    bool first = true;
    for (const std::string& field : fields) {
      text += (first ? "" : ",") + csvField(field);
      first = false;
    }
    text += "\r\n";
  }
  return text;
}

}  // namespace kesto::store
