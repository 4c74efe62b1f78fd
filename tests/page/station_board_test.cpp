#include "kesto/page/http/station_board.h"

#include <gtest/gtest.h>

namespace kesto::page {
namespace {

StationNews news(int station, TileState state, int board, int percent = 0, double seconds = 0) {
  StationNews n;
  n.station = station;
  n.state = state;
  n.board = board;
  n.percent = percent;
  n.seconds = seconds;
  return n;
}

std::vector<std::string> names(const std::vector<PageEvent>& events) {
  std::vector<std::string> out;
  for (const PageEvent& e : events) out.push_back(e.name);
  return out;
}

TEST(StationBoard, StartsWithATileWaitingPerStationInOrderAndNoTotals) {
  const StationBoard board({2, 1, 3});
  const nlohmann::json s = board.snapshot();
  ASSERT_EQ(s["stations"].size(), 3u);
  EXPECT_EQ(s["stations"][0]["name"], "LPT2");
  EXPECT_EQ(s["stations"][1]["station"], 1);
  EXPECT_EQ(s["stations"][2]["state"], "waiting");
  EXPECT_EQ(s["totals"]["boards"], 0);
  EXPECT_TRUE(s["totals"]["yield"].is_null());
  EXPECT_TRUE(s["totals"]["meanSeconds"].is_null());
  EXPECT_TRUE(s["boards"].empty());
}

// What each news of a board's life gives the page, one after the other on one station.
TEST(StationBoard, TellsWhatIsNewOnly) {
  StationBoard board({1});
  struct Step {
    const char* what;
    StationNews news;
    std::vector<std::string> events;
  } steps[] = {
      {"started", news(1, TileState::kProgramming, 1, 0), {"tile"}},
      {"same share", news(1, TileState::kProgramming, 1, 0, 0.1), {}},
      {"more done", news(1, TileState::kProgramming, 1, 40, 0.2), {"tile"}},
      {"verifying now", news(1, TileState::kVerifying, 1, 40, 0.3), {"tile"}},
      {"passed", news(1, TileState::kPassed, 1, 100, 0.5), {"tile", "board"}},
      {"passed told again", news(1, TileState::kPassed, 1, 100, 0.5), {"tile"}},
      {"waiting", news(1, TileState::kWaiting, 1), {"tile"}},
      {"unknown station", news(4, TileState::kFailed, 1), {}},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(names(board.take(step.news)), step.events) << step.what;
  }
  EXPECT_EQ(board.snapshot()["totals"]["boards"], 1);
}

TEST(StationBoard, CountsBoardsYieldAndMeanCycleTime) {
  StationBoard board({1, 2});
  board.take(news(1, TileState::kPassed, 1, 100, 1.0));
  StationNews failed = news(2, TileState::kFailed, 1, 0, 2.0);
  failed.message = "Verify failed!";
  failed.difference = "0x0081: expected 0x02, read 0x03";
  failed.serial = 1042;
  const std::vector<PageEvent> events = board.take(failed);
  ASSERT_EQ(names(events), (std::vector<std::string>{"tile", "board"}));
  const nlohmann::json& told = events[1].data;
  EXPECT_EQ(told["row"]["result"], "failed");
  EXPECT_EQ(told["row"]["serial"], 1042);
  EXPECT_EQ(told["row"]["difference"], "0x0081: expected 0x02, read 0x03");
  EXPECT_EQ(told["totals"]["passed"], 1);
  EXPECT_EQ(told["totals"]["failed"], 1);
  EXPECT_DOUBLE_EQ(told["totals"]["yield"].get<double>(), 50.0);
  EXPECT_DOUBLE_EQ(told["totals"]["meanSeconds"].get<double>(), 1.5);
  EXPECT_EQ(events[0].data["message"], "Verify failed!");
}

TEST(StationBoard, ListsTheLastTwentyBoardsNewestFirst) {
  StationBoard board({1});
  for (int n = 1; n <= 25; ++n) board.take(news(1, TileState::kPassed, n, 100, 1.0));
  const nlohmann::json rows = board.snapshot()["boards"];
  ASSERT_EQ(rows.size(), kLastBoards);
  EXPECT_EQ(rows.front()["board"], 25);
  EXPECT_EQ(rows.back()["board"], 6);
  EXPECT_EQ(board.snapshot()["totals"]["boards"], 25);
}

// With a store, a number's run again on its station is its board's second run: the
// board that failed and passed after counts as passed but not at its first run.
TEST(StationBoard, CountsFirstPassYieldOnlyWhenAsked) {
  struct Run {
    int station;
    TileState state;
    std::optional<uint64_t> serial;
    int firstPass;  // the totals' count after this run
  } runs[] = {
      {1, TileState::kFailed, 5, 0},
      {1, TileState::kPassed, 5, 0},         // the same board again
      {1, TileState::kPassed, 6, 1},
      {2, TileState::kPassed, 5, 2},         // the number on another station's board
      {1, TileState::kPassed, std::nullopt, 3},  // without a number: a board of its own
      {1, TileState::kPassed, std::nullopt, 4},
  };
  StationBoard counted({1, 2}, {}, true);
  StationBoard plain({1, 2});
  int board = 0;
  for (const Run& run : runs) {
    StationNews n = news(run.station, run.state, ++board, 100, 1.0);
    n.serial = run.serial;
    const std::vector<PageEvent> told = counted.take(n);
    ASSERT_EQ(told.size(), 2u) << board;
    EXPECT_EQ(told[1].data["totals"]["firstPass"], run.firstPass) << board;
    EXPECT_FALSE(plain.take(n)[1].data["totals"].contains("firstPass")) << board;
  }
  const nlohmann::json totals = counted.snapshot()["totals"];
  EXPECT_DOUBLE_EQ(totals["firstPassYield"].get<double>(), 100.0 * 4 / 6);
  EXPECT_TRUE(StationBoard({1}, {}, true).snapshot()["totals"]["firstPassYield"].is_null());
  EXPECT_FALSE(plain.snapshot()["totals"].contains("firstPassYield"));
}

}  // namespace
}  // namespace kesto::page
