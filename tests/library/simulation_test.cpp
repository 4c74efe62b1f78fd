// The simulation flag: kept as given and answered back.
#include <gtest/gtest.h>

#include <climits>

#include "kesto/kesto.h"
#include "kesto/library/simulation.h"

namespace kesto::library {
namespace {

TEST(SimulationModeTest, ReturnsTheValueGivenAndKeepsWhetherItIsSet) {
  EXPECT_FALSE(simulationMode());  // clear when the library is loaded
  for (const int flag : {1, 0, -1, 2, INT_MAX, 0, INT_MIN}) {
    SCOPED_TRACE(flag);
    EXPECT_EQ(kestoSetSimulationMode(flag), flag);
    EXPECT_EQ(simulationMode(), flag != 0);
  }
  kestoSetSimulationMode(0);
}

}  // namespace
}  // namespace kesto::library
