// build/lib/libkesto.so as other programs see it: the names it exports, and a C
// program compiled against the public header and linked against it.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "tests/e2e/run_program.h"
#include "tests/support/temp_root.h"

namespace kesto::test {
namespace {

// The library start and port access exports, and those of a real bench.
const char* const kPortExports[] = {
    "kestoInit",
    "kestoRelease",
    "kestoRead",
    "kestoWrite",
    "kestoWaitAtLeast",
    "kestoGetNumParPorts",
    "kestoGetParPortBaseAdr",
    "kestoGetClaimedPortBase",
    "kestoSetSimulationMode",
    "kestoPinoutText",
    "kestoCablePinoutText",
    "kestoCableKind",
    "kestoCheckCable",
    "kestoCheckCables",
    "kestoCheckSpiClock",
    "kestoGetParPortInfo",
    "kestoDoctor",
    "kestoSetRunPriority",
};

// A name of the C interface: the library's prefix or the image's, then a plain name.
bool cInterfaceName(const std::string& name) {
  for (const std::string prefix : {"kesto", "Mem8051"}) {
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
      return name.find_first_not_of(
                 "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789") ==
             std::string::npos;
    }
  }
  return false;
}

TEST(LibraryExportsTest, OnlyTheCInterfaceIsExported) {
  const ProgramResult nm = runProgram({KESTO_NM, "-D", "--defined-only", KESTO_LIBRARY});
  ASSERT_EQ(nm.status, 0) << nm.err;

  // Lines of "address type name".
  std::set<std::string> names;
  std::istringstream lines(nm.out);
  std::string address, type, name;
  while (lines >> address >> type >> name) {
    EXPECT_TRUE(cInterfaceName(name)) << name << " is exported";
    EXPECT_EQ(type, "T") << name;
    names.insert(name);
  }
  for (const char* expected : kPortExports) {
    EXPECT_EQ(names.count(expected), 1u) << expected << " is not exported";
  }
}

TEST(LibraryExportsTest, ACProgramUsesTheHeaderAndTheLibrary) {
  TempRoot root;
  const ProgramResult check = runProgram({KESTO_C_INTERFACE_CHECK});
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.out, "");
  EXPECT_EQ(check.err, "");
}

// Every function the interface names is linked by a C program from libkesto.so and
// found there by its name.
TEST(LibraryExportsTest, EveryNamedFunctionIsLinkedFromTheLibraryByName) {
  const ProgramResult check = runProgram({KESTO_NAMED_EXPORTS});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out, "");
  EXPECT_EQ(check.err, "");
}

}  // namespace
}  // namespace kesto::test
