// The half bits of a word paced on a scripted counter: deadlines from the word's
// start or a mark, one reading when the deadline has passed, and no catching up
// after a late half.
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
  // Half bits spanning 10 ticks with a floor of 6; the word starts at tick 1. Steps:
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
      // The first half ended 4 late, as much as the floor allows: the next half
      // keeps to the schedule, and lasts its floor.
      {"late within the floor", "wwww", {{2, 13}}, {15, 21, 31, 41}},
      // Later than that: the deadlines move, and every half after lasts its span.
      {"late beyond the floor", "wwww", {{2, 14}}, {16, 26, 36, 46}},
      {"late by far", "wwww", {{2, 40}}, {42, 52, 62, 72}},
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

TEST(Pacing, AWaitPastItsDeadlineTakesOneReading) {
  ScriptedCounter counter({{2, 100}, {3, 100}, {4, 100}});
  platform::installClock(&counter);
  SpiPacer pacer;  // reading 1
  for (int i = 0; i < 3; ++i) pacer.wait({0, 6, 10});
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

}  // namespace
}  // namespace kesto::engine
