#include "kesto/page/http/station_board.h"

#include <algorithm>

namespace kesto::page {
namespace {

// The names the page's script knows the states by.
constexpr struct {
  TileState state;
  const char* name;
} kStateNames[] = {
    {TileState::kWaiting, "waiting"},     {TileState::kProgramming, "programming"},
    {TileState::kVerifying, "verifying"}, {TileState::kPassed, "passed"},
    {TileState::kFailed, "failed"},       {TileState::kStopped, "stopped"},
};

const char* stateName(TileState state) {
  for (const auto& entry : kStateNames) {
    if (entry.state == state) return entry.name;
  }
  return "waiting";
}

bool ended(TileState state) {
  return state == TileState::kPassed || state == TileState::kFailed;
}

nlohmann::json serialJson(const std::optional<uint64_t>& serial) {
  return serial ? nlohmann::json(*serial) : nlohmann::json(nullptr);
}

}  // namespace

std::string stationName(int station) {
  return "LPT" + std::to_string(station);
}

StationBoard::StationBoard(const std::vector<int>& stations,
                           const std::vector<std::string>& names, bool firstPass) {
  if (firstPass) firstPass_ = 0;
  for (const int station : stations) {
    Tile tile;
    tile.station = station;
    tiles_.push_back(tile);
    names_.push_back(names.size() == stations.size() ? names[names_.size()] : stationName(station));
  }
}

std::string StationBoard::nameOf(int station) const {
  for (size_t n = 0; n < tiles_.size(); ++n) {
    if (tiles_[n].station == station) return names_[n];
  }
  return stationName(station);
}

nlohmann::json StationBoard::tileJson(const Tile& t) const {
  return {{"station", t.station},   {"name", nameOf(t.station)},
          {"state", stateName(t.state)}, {"board", t.board},
          {"serial", serialJson(t.serial)}, {"step", t.step},
          {"percent", t.percent},   {"seconds", t.seconds},
          {"message", t.message},   {"difference", t.difference}};
}

nlohmann::json StationBoard::rowJson(const Tile& t) const {
  return {{"station", t.station},   {"name", nameOf(t.station)},
          {"board", t.board},       {"serial", serialJson(t.serial)},
          {"result", stateName(t.state)}, {"message", t.message},
          {"difference", t.difference}, {"seconds", t.seconds}};
}

nlohmann::json StationBoard::totalsJson() const {
  const int boards = passed_ + failed_;
  nlohmann::json totals = {{"boards", boards}, {"passed", passed_}, {"failed", failed_},
                           {"yield", nullptr}, {"meanSeconds", nullptr}};
  if (boards > 0) {
    totals["yield"] = 100.0 * passed_ / boards;
    totals["meanSeconds"] = cycleSeconds_ / boards;
  }
  if (firstPass_) {
    totals["firstPass"] = *firstPass_;
    totals["firstPassYield"] = boards > 0 ? nlohmann::json(100.0 * *firstPass_ / boards) : nullptr;
  }
  return totals;
}

nlohmann::json StationBoard::snapshot() const {
  nlohmann::json stations = nlohmann::json::array();
  for (const Tile& tile : tiles_) stations.push_back(tileJson(tile));
  nlohmann::json boards = nlohmann::json::array();
  for (const nlohmann::json& row : rows_) boards.push_back(row);
  return {{"stations", stations}, {"totals", totalsJson()}, {"boards", boards}};
}

StationBoard::Tile* StationBoard::tileOf(int station) {
  const auto found = std::find_if(tiles_.begin(), tiles_.end(),
                                  [station](const Tile& t) { return t.station == station; });
  return found != tiles_.end() ? &*found : nullptr;
}

std::vector<PageEvent> StationBoard::take(const StationNews& news) {
  Tile* tile = tileOf(news.station);
  if (tile == nullptr) return {};
  const bool running = news.state == TileState::kProgramming || news.state == TileState::kVerifying;
  const bool shown = !running || tile->state != news.state || tile->board != news.board ||
                     tile->percent != news.percent || tile->serial != news.serial;
  const bool boardEnded = ended(news.state) && !(ended(tile->state) && tile->board == news.board);
  *tile = news;
  std::vector<PageEvent> events;
  if (shown) events.push_back({"tile", tileJson(*tile)});
  if (boardEnded) {
    const bool passed = news.state == TileState::kPassed;
    ++(passed ? passed_ : failed_);
    const bool first = firstRuns_.first("", std::to_string(news.station), "", news.serial);
    if (firstPass_ && passed && first) ++*firstPass_;
    cycleSeconds_ += news.seconds;
    rows_.push_front(rowJson(*tile));
    if (rows_.size() > kLastBoards) rows_.pop_back();
    events.push_back({"board", {{"row", rows_.front()}, {"totals", totalsJson()}}});
  }
  return events;
}

}  // namespace kesto::page
