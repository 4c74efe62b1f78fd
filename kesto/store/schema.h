// The store's tables, the same on every backend: the schema's version, the serial
// series with the state of each number they handed out, and one row for each board run.
// The SQL is written to mean the same in SQLite and PostgreSQL; BIGINT and DOUBLE
// PRECISION are what both know.
#pragma once

#include <cstdio>
#include <string>

#include "kesto/store/board_record.h"
#include "kesto/store/connection.h"
#include "kesto/store/store_texts.h"

namespace kesto::store::schema {

// kMigrations[n] upgrades a store of version n to n + 1; version 0 is an empty one.
inline constexpr const char* kMigrations[kSchemaVersion] = {
    "CREATE TABLE kesto_schema (version INTEGER NOT NULL);"
    "INSERT INTO kesto_schema (version) VALUES (0);"
    "CREATE TABLE kesto_series (name TEXT PRIMARY KEY, start BIGINT NOT NULL,"
    " next BIGINT NOT NULL);"
    "CREATE TABLE kesto_numbers (series TEXT NOT NULL REFERENCES kesto_series (name),"
    " number BIGINT NOT NULL, state TEXT NOT NULL CHECK (state IN ('taken', 'used', 'free')),"
    " station TEXT, host TEXT, pid BIGINT, time TEXT, PRIMARY KEY (series, number));"
    "CREATE TABLE kesto_boards (id TEXT PRIMARY KEY, time TEXT NOT NULL, station TEXT NOT NULL,"
    " cable TEXT NOT NULL, port INTEGER NOT NULL, action TEXT NOT NULL, outcome TEXT NOT NULL,"
    " exit_code INTEGER NOT NULL, message TEXT NOT NULL, series TEXT, serial BIGINT, file TEXT,"
    " file_crc32 BIGINT, device_bytes BIGINT, device_crc32 BIGINT, signature INTEGER,"
    " seconds DOUBLE PRECISION NOT NULL, first_difference TEXT);"
    "CREATE INDEX kesto_boards_time ON kesto_boards (time);"
    "CREATE INDEX kesto_boards_serial ON kesto_boards (series, serial);"
    "CREATE INDEX kesto_numbers_station ON kesto_numbers (series, station, state);",
};

inline constexpr const char* kVersion = "SELECT version FROM kesto_schema";
inline constexpr const char* kSetVersion = "UPDATE kesto_schema SET version = ";

// The board columns in the order every statement below lists them.
inline constexpr const char* kBoardColumns =
    "id, time, station, cable, port, action, outcome, exit_code, message, series, serial, file,"
    " file_crc32, device_bytes, device_crc32, signature, seconds, first_difference";
inline constexpr int kBoardColumnCount = 18;

// The highest number a series hands out: what BIGINT holds.
inline constexpr uint64_t kLastNumber = 0x7FFFFFFFFFFFFFFFull;

// "a newer schema" in words.
inline std::string newerSchema(int version) {
  char text[160];
  std::snprintf(text, sizeof text, texts::kNewerSchema, version, kSchemaVersion);
  return text;
}

// The WHERE clause of a filter, its values' places numbered from 1 by place(n).
template <typename Place>
std::string filterClause(const RecordFilter& filter, Place place) {
  std::string clause;
  int n = 0;
  const auto add = [&](bool given, const char* condition) {
    if (!given) return;
    clause += clause.empty() ? " WHERE " : " AND ";
    clause += condition + place(++n);
  };
  add(filter.since.has_value(), "time >= ");
  add(filter.station.has_value(), "station = ");
  add(filter.series.has_value(), "series = ");
  add(filter.serial.has_value(), "serial = ");
  return clause;
}

}  // namespace kesto::store::schema
