// Board records as JSON objects (the spool's lines), and a line of tarnelc's
// JSON-lines log read as a record for --import-log.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "kesto/store/board_record.h"

namespace kesto::store {

nlohmann::ordered_json recordJson(const BoardRecord& record);
// Nothing when the object is not a record.
std::optional<BoardRecord> recordFromJson(const nlohmann::json& object);

// A log line's record; its id is made from the line, so that the same line is stored
// once however often it is imported. Nothing when the line is not a board's record.
std::optional<BoardRecord> recordFromLogLine(const std::string& line);

}  // namespace kesto::store
