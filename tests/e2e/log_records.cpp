/*
 * Parses a file line by line into JSON; one that cannot be opened yields an empty list.
 */
#include "tests/e2e/log_records.h"

#include <fstream>

namespace kesto::test {

std::vector<nlohmann::ordered_json> logRecords(const std::string& file) {
  std::ifstream in(file);
  std::vector<nlohmann::ordered_json> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(nlohmann::ordered_json::parse(line));
  }
  return lines;
}

}  // namespace kesto::test
