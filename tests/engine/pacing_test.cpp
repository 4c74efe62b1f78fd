// The half bits of a word paced on a scripted counter: deadlines from the word's
// start or a mark, one reading when the deadline has passed, floors from a wait's
// first reading, no catching up after a late half, and the counter ending a wait
// whatever its count.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "kesto/engine/spi_link.h"
#include "platform/clock.h"

namespace kesto::engine {
namespace {

// A counter that moves on one tick at every reading, and further at the readings
// the script names (a long busy loop, an interrupt).
class ScriptedCounter final : public platform::Clock {
 public:
  explicit ScriptedCounter(std::map<int, uint64_t> jumps) : jumps_(std::move(jumps)) {}
  bool frequency(uint64_t& f) const override {
    f = 1000000000u;
    return true;
  }
  bool counter(uint64_t& ticks) const override {
    ++readings;
    const auto jump = jumps_.find(readings);
    now += 1 + (jump != jumps_.end() ? jump->second : 0);
    ticks = now;
    return true;
  }
  void sleepMs(uint32_t) const override {}

  mutable int readings = 0;
  mutable uint64_t now = 0;

 private:
  std::map<int, uint64_t> jumps_;
};

TEST(Pacing, HalfBitsEndOnDeadlinesFromTheWordsStart) {
  // Half bits stepping 10 ticks with a floor of 6; the word starts at tick 1. Steps:
  // w waits out a half bit, m marks the start of the next one (after a port access).
  const SpiWait half{0, 6, 10};
  const struct {
    const char* name;
    const char* steps;
    std::map<int, uint64_t> jumps;  // reading number -> extra ticks
    std::vector<uint64_t> ends;     // the counter when each half bit ended
  } cases[] = {
      // Every reading costs a tick, yet no half adds its reading to the next.
      {"on schedule", "wwww", {}, {11, 21, 31, 41}},
      // The first half ended 4 late, as much as the floor allows: the next keeps to
      // the schedule, lasting its floor from its first reading, and the third is back
      // on it.
      {"ended late within the floor", "wwww", {{11, 4}}, {15, 22, 31, 41}},
      // Later than that: the deadlines move, and every half after lasts its span.
      {"ended late beyond the floor", "wwww", {{11, 5}}, {16, 26, 36, 46}},
      {"ended late by far", "wwww", {{11, 31}}, {42, 52, 62, 72}},
      // The access before the first half took 13 ticks (its first reading shows it): the
      // half still lasts its floor from there, and the deadlines after it move.
      {"a slow access before a half", "wwww", {{2, 13}}, {21, 31, 41, 51}},
      // A mark starts the schedule afresh: the halves after it count from it, so a
      // slow port access before it (7 ticks here) shortens none of them.
      {"marked after a slow access", "wmwww", {{12, 7}}, {11, 29, 39, 49}},
      {"marked", "wmwww", {}, {11, 22, 32, 42}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedCounter counter(c.jumps);
    platform::installClock(&counter);
    SpiPacer pacer;
    std::vector<uint64_t> ends;
    for (const char* step = c.steps; *step != '\0'; ++step) {
      if (*step == 'm') {
        pacer.mark();
        continue;
      }
      pacer.wait(half);
      ends.push_back(counter.now);
    }
    platform::installClock(nullptr);
    EXPECT_EQ(ends, c.ends);
  }
}

TEST(Pacing, TheHalfRightAfterAMarkStepsByItsSpanLessItsLead) {
  // The high half after the rising edge's mark steps 6; the low half after it, whose
  // step takes in the falling edge's write, 10. The mark's reading is the high half's
  // first.
  ScriptedCounter counter({});
  platform::installClock(&counter);
  SpiPacer pacer;  // reading 1
  std::vector<uint64_t> ends;
  for (int bit = 0; bit < 2; ++bit) {
    pacer.mark();
    pacer.wait({0, 3, 10, 4});
    ends.push_back(counter.now);
    pacer.wait({0, 3, 10, 4});
    ends.push_back(counter.now);
  }
  platform::installClock(nullptr);
  EXPECT_EQ(ends, (std::vector<uint64_t>{8, 18, 25, 35}));
}

TEST(Pacing, AWaitPastItsDeadlineWithoutAFloorTakesOneReading) {
  ScriptedCounter counter({{2, 100}, {3, 100}, {4, 100}});
  platform::installClock(&counter);
  SpiPacer pacer;  // reading 1
  for (int i = 0; i < 3; ++i) pacer.wait({0, 0, 10});
  platform::installClock(nullptr);
  EXPECT_EQ(counter.readings, 4);
}

TEST(Pacing, WithoutACounterOnlyTheLoopWaits) {
  ScriptedCounter counter({});
  platform::installClock(&counter);
  SpiPacer pacer;
  for (int i = 0; i < 3; ++i) pacer.wait({1000, 0, 0});
  platform::installClock(nullptr);
  EXPECT_EQ(counter.readings, 1);
}

// A count that a paused calibration made far too long (this one would spin for
// seconds) stretches no wait: the counter ends it at its deadline.
TEST(Pacing, TheCounterEndsAWaitWhateverItsCount) {
  constexpr uint64_t kSpanNs = 20'000;
  const uint64_t start = platform::monotonicNs();
  SpiPacer pacer;
  pacer.wait({UINT32_MAX, 0, kSpanNs});
  const uint64_t end = platform::monotonicNs();
  EXPECT_GE(end - start, kSpanNs);
  EXPECT_LT(end - start, uint64_t{100'000'000}) << "the count, not the counter, ended the wait";
}

}  // namespace
}  // namespace kesto::engine
