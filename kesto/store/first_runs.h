// A board's first run told from its number's runs again, for the first-pass yield: a
// number that ran before on the same station and port of the same series is the same
// board come again (it failed, or it would not have come back); the number going to a
// board on another port is not. Runs without a number are each a board of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <tuple>

namespace kesto::store {

class FirstRuns {
 public:
  // Whether this run is its board's first; it is remembered for the runs after it.
  bool first(const std::string& station, const std::string& port, const std::string& series,
             const std::optional<uint64_t>& serial) {
    return !serial || seen_.emplace(station, port, series, *serial).second;
  }

 private:
  std::set<std::tuple<std::string, std::string, std::string, uint64_t>> seen_;
};

}  // namespace kesto::store
