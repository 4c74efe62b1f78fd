// What the station page shows, kept as the stations tell it: a tile per station, the
// totals (boards, passed, failed, yield, first-pass yield, mean cycle time) and the last boards, newest
// first. Each news gives the page's events for it, so that a browser that has the
// snapshot and every event since shows what a fresh snapshot would.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kesto/page/page_module.h"
#include "kesto/store/first_runs.h"

namespace kesto::page {

// The boards listed on the page.
constexpr size_t kLastBoards = 20;

// An event of the page's stream: its name and its data.
struct PageEvent {
  std::string name;  // "tile" or "board"
  nlohmann::json data;
};

class StationBoard {
 public:
  // names: one a station; without them a station is "LPT" and its number. firstPass:
  // the totals count the boards that passed at their first run.
  explicit StationBoard(const std::vector<int>& stations,
                        const std::vector<std::string>& names = {}, bool firstPass = false);

  // Everything, as a browser that has just come needs it: "stations" (the tiles),
  // "totals" and "boards" (the last ones, newest first).
  nlohmann::json snapshot() const;

  // Takes the news in; the events that tell it: "tile" with the station's tile when it
  // shows something new (a step whose share done is the same shows nothing new),
  // "board" with the ended board's row and the totals when a board has ended.
  std::vector<PageEvent> take(const StationNews& news);

 private:
  // A tile shows its station's last news.
  using Tile = StationNews;
  nlohmann::json tileJson(const Tile& tile) const;
  nlohmann::json rowJson(const Tile& tile) const;
  std::string nameOf(int station) const;
  nlohmann::json totalsJson() const;
  Tile* tileOf(int station);

  std::vector<Tile> tiles_;
  std::vector<std::string> names_;  // by tile
  int passed_ = 0;
  int failed_ = 0;
  std::optional<int> firstPass_;  // counted when the totals show it
  store::FirstRuns firstRuns_;
  double cycleSeconds_ = 0;  // of every board that ended
  std::deque<nlohmann::json> rows_;
};

// A port number as the page names it: "LPT2".
std::string stationName(int station);

}  // namespace kesto::page
