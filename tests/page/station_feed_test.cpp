#include "kesto/page/http/station_feed.h"

#include <gtest/gtest.h>

namespace kesto::page {
namespace {

using namespace std::chrono_literals;

StationNews progress(int percent) {
  StationNews n;
  n.station = 1;
  n.state = TileState::kProgramming;
  n.board = 1;
  n.percent = percent % 101;
  n.step = "Programming Memory. (Page 0x01)";
  return n;
}

TEST(StationFeed, AFollowerStartsFromTheSnapshotThenGetsEachEvent) {
  StationFeed feed({1});
  const auto follower = feed.follow();
  ASSERT_NE(follower, nullptr);
  std::string frames;
  ASSERT_EQ(feed.take(*follower, frames, 0ms), StationFeed::Take::kFrames);
  EXPECT_EQ(frames.rfind("retry: 1000\nevent: snapshot\ndata: {", 0), 0u) << frames;
  EXPECT_EQ(feed.take(*follower, frames, 0ms), StationFeed::Take::kIdle);
  feed.tell(progress(5));
  ASSERT_EQ(feed.take(*follower, frames, 0ms), StationFeed::Take::kFrames);
  EXPECT_EQ(frames.rfind("event: tile\ndata: {", 0), 0u) << frames;
  EXPECT_NE(frames.find("\"percent\":5"), std::string::npos);
  EXPECT_EQ(frames.substr(frames.size() - 2), "\n\n");
}

// One follower takes everything, one never does: the second is dropped once its queue
// is full, and what it holds never grows past the bound; the first loses nothing.
TEST(StationFeed, DropsAFollowerThatDoesNotKeepUpAndOnlyIt) {
  StationFeed feed({1});
  const auto reader = feed.follow();
  const auto stuck = feed.follow();
  std::string frames;
  size_t tiles = 0;
  const int told = 20000;
  for (int n = 1; n <= told; ++n) {
    feed.tell(progress(n));
    ASSERT_EQ(feed.take(*reader, frames, 0ms), StationFeed::Take::kFrames);
    for (size_t at = frames.find("event: tile"); at != std::string::npos;
         at = frames.find("event: tile", at + 1)) {
      ++tiles;
    }
  }
  EXPECT_EQ(tiles, static_cast<size_t>(told));
  EXPECT_EQ(feed.dropped(), 1u);
  EXPECT_EQ(feed.take(*stuck, frames, 0ms), StationFeed::Take::kEnd);
  // Dropped, it came back: from a fresh snapshot.
  feed.leave(stuck);
  const auto back = feed.follow();
  ASSERT_EQ(feed.take(*back, frames, 0ms), StationFeed::Take::kFrames);
  EXPECT_NE(frames.find("event: snapshot"), std::string::npos);
}

// A stream whose write gave up is dropped once: its follower gets nothing more, the
// others go on.
TEST(StationFeed, AFollowerWhoseWriteFailedIsDroppedOnce) {
  StationFeed feed({1});
  const auto gone = feed.follow();
  const auto reader = feed.follow();
  feed.writeFailed(*gone);
  feed.writeFailed(*gone);
  EXPECT_EQ(feed.dropped(), 1u);
  feed.tell(progress(3));
  std::string frames;
  EXPECT_EQ(feed.take(*gone, frames, 1000ms), StationFeed::Take::kEnd);
  ASSERT_EQ(feed.take(*reader, frames, 0ms), StationFeed::Take::kFrames);
  EXPECT_NE(frames.find("\"percent\":3"), std::string::npos);
}

TEST(StationFeed, RefusesAFollowerPastTheBoundAndTakesOneAgainWhenOneLeaves) {
  StationFeed feed({1});
  std::vector<std::shared_ptr<StationFeed::Follower>> followers;
  for (size_t n = 0; n < kMaxFollowers; ++n) followers.push_back(feed.follow());
  EXPECT_EQ(feed.follow(), nullptr);
  feed.leave(followers.back());
  EXPECT_NE(feed.follow(), nullptr);
}

TEST(StationFeed, ClosedItEndsEachStreamAfterWhatWasTold) {
  StationFeed feed({1});
  const auto follower = feed.follow();
  feed.tell(progress(7));
  feed.close(0ms);
  std::string frames;
  ASSERT_EQ(feed.take(*follower, frames, 0ms), StationFeed::Take::kFrames);
  EXPECT_NE(frames.find("\"percent\":7"), std::string::npos);
  EXPECT_EQ(feed.take(*follower, frames, 1000ms), StationFeed::Take::kEnd);
}

}  // namespace
}  // namespace kesto::page
