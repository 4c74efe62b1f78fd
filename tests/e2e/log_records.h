// The records a tarnelc --log file holds, each line read as JSON in its fields' order.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace kesto::test {

std::vector<nlohmann::ordered_json> logRecords(const std::string& file);

}  // namespace kesto::test
