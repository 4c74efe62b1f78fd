// The fast cells of bench-faults: actions that neither erase nor program, against the
// faults of the virtual target. No run may report success that the device does not
// back, and the codes are those the fault must give.
#include "bench/fault_matrix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kesto/kesto.h"
#include "tests/support/temp_root.h"

namespace kesto::test {
namespace {

using bench::Action;
using bench::FaultKind;

const bench::Fault& faultOf(FaultKind kind) {
  for (const bench::Fault& fault : bench::allFaults()) {
    if (fault.kind == kind) return fault;
  }
  ADD_FAILURE() << "no fault of this kind in the matrix";
  static const bench::Fault none{"none", FaultKind::kNone, 0.0};
  return none;
}

struct CellCase {
  Action action;
  FaultKind fault;
  uint32_t everyRun;  // the code each run must give; 0 for any but a false success
};

TEST(FaultMatrix, FastCellsGiveTheirCodesAndNoFalseSuccess) {
  constexpr uint32_t S = KESTO_RESULT_SUCCESS;
  constexpr uint32_t ND = KESTO_RESULT_NO_DEVICE;
  constexpr uint32_t VF = KESTO_RESULT_VERIFY_FAILED;
  const CellCase cases[] = {
      {Action::kSignature, FaultKind::kNone, S},
      {Action::kSignature, FaultKind::kAbsent, ND},
      {Action::kSignature, FaultKind::kDesync, S},
      {Action::kSignature, FaultKind::kStrict, S},
      {Action::kSignature, FaultKind::kStop, 0},
      {Action::kReadLock, FaultKind::kNone, S},
      {Action::kReadLock, FaultKind::kAbsent, ND},
      {Action::kReadLock, FaultKind::kDesync, S},
      {Action::kReadLock, FaultKind::kStop, 0},
      {Action::kVerify, FaultKind::kNone, S},
      {Action::kVerify, FaultKind::kAbsent, ND},
      {Action::kVerify, FaultKind::kStuckInside, VF},
      {Action::kVerify, FaultKind::kStuckOutside, S},
      {Action::kVerify, FaultKind::kStop, 0},
  };
  for (const CellCase& c : cases) {
    const bench::Fault& fault = faultOf(c.fault);
    SCOPED_TRACE(std::string(bench::actionName(c.action)) + " / " + fault.name);
    TempRoot root;
    const bench::CellResult cell =
        bench::runCell(c.action, fault, bench::runsFor(fault), root.path());
    EXPECT_EQ(cell.runs, bench::runsFor(fault));
    EXPECT_EQ(cell.falseSuccesses, 0);
    if (c.everyRun != 0) {
      ASSERT_EQ(cell.codes.size(), 1u) << bench::codeName(cell.codes.begin()->first);
      EXPECT_EQ(bench::codeName(cell.codes.begin()->first), bench::codeName(c.everyRun));
    }
  }
  unsetenv("KESTO_VIRTUAL_TARGET");
  unsetenv("KESTO_VIRTUAL_OPTIONS");
}

}  // namespace
}  // namespace kesto::test
