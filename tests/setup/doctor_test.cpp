// kestoDoctor's line check on the virtual target with the fault that makes each
// picture, and the cases it cannot check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kesto/engine/port_hold.h"
#include "kesto/kesto.h"
#include "tests/setup/seen_findings.h"
#include "tests/support/temp_root.h"
#include "vtarget/target.h"

namespace kesto::test {
namespace {

class Doctor : public testing::Test {
 protected:
  void TearDown() override {
    kestoRelease();
    unsetenv("KESTO_VIRTUAL_TARGET");
    unsetenv("KESTO_VIRTUAL_OPTIONS");
  }
  void open(const std::string& options, int ports = 1) {
    std::string files = root.file("a.state");
    if (ports > 1) files += ":" + root.file("b.state");
    setenv("KESTO_VIRTUAL_TARGET", files.c_str(), 1);
    setenv("KESTO_VIRTUAL_OPTIONS", options.c_str(), 1);
    ASSERT_EQ(kestoInit(), 1);
  }
  // The doctor's result, and its findings of the line check.
  int doctor(int port, std::vector<Seen>& lines) {
    std::vector<Seen> all;
    const int result = kestoDoctor(port, record, &all);
    for (const Seen& s : all) {
      if (s.check == KESTO_CHECK_LINES) lines.push_back(s);
    }
    return result;
  }
  TempRoot root;
};

TEST_F(Doctor, EachFaultOfTheLinesGivesItsPicture) {
  const struct {
    const char* options;
    int picture;
    int severity;
    const char* text;
  } cases[] = {
      {"", KESTO_LINE_READY, KESTO_FINDING_OK, "LPT1 (0x378): the device answered programming "
                                               "enable with its echo"},
      {"desync=5", KESTO_LINE_SHIFTED, KESTO_FINDING_NOTE,
       "LPT1 (0x378): the device answered, but only after 27 extra clock pulses: it starts "
       "out of step"},
      // One extra pulse is out of step too, not an echo at its place.
      {"desync=31", KESTO_LINE_SHIFTED, KESTO_FINDING_NOTE,
       "LPT1 (0x378): the device answered, but only after 1 extra clock pulse: it starts out "
       "of step"},
      {"absent", KESTO_LINE_MISO_HIGH, KESTO_FINDING_PROBLEM,
       "LPT1 (0x378): no answer, MISO always 1: the target has no power, or the cable is not "
       "on the target"},
      {"miso=1", KESTO_LINE_MISO_HIGH, KESTO_FINDING_PROBLEM, "MISO always 1"},
      {"miso=0", KESTO_LINE_MISO_LOW, KESTO_FINDING_PROBLEM,
       "LPT1 (0x378): no answer, MISO always 0: MISO is shorted to ground, or there is no "
       "cable on the port"},
      {"noise=0.5,seed=7", KESTO_LINE_GARBLED, KESTO_FINDING_PROBLEM,
       "MISO changes but never carries the echo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    open(c.options);
    std::vector<Seen> lines;
    EXPECT_EQ(doctor(1, lines), c.picture);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].severity, c.severity);
    EXPECT_NE(lines[0].text.find(c.text), std::string::npos) << lines[0].text;
    // The check leaves the device released: reset done, port idle, nothing broken.
    const vtarget::Statistics& stats = vtarget::activeTarget()->statistics();
    for (uint64_t violations : stats.violations) EXPECT_EQ(violations, 0u);
    EXPECT_EQ(stats.valuesOutsideTable, 0u);
    ASSERT_EQ(kestoRelease(), 1);
  }
}

TEST_F(Doctor, WithoutADriverOrAPortThereIsNoLineCheck) {
  std::vector<Seen> lines;
  EXPECT_EQ(doctor(1, lines), KESTO_LINE_NOT_CHECKED);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].severity, KESTO_FINDING_PROBLEM);
  EXPECT_NE(lines[0].text.find("no port driver is open"), std::string::npos);

  open("", 2);
  for (const int port : {0, 3}) {
    lines.clear();
    EXPECT_EQ(doctor(port, lines), KESTO_LINE_NOT_CHECKED);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "there is no parallel port LPT" + std::to_string(port) +
                                 ": no line check");
  }
  lines.clear();
  EXPECT_EQ(doctor(2, lines), KESTO_LINE_READY);
}

TEST_F(Doctor, APortInUseIsNotChecked) {
  open("");
  const engine::PortHold hold(0x378);
  ASSERT_TRUE(hold.taken());
  std::vector<Seen> lines;
  EXPECT_EQ(doctor(1, lines), KESTO_LINE_NOT_CHECKED);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "LPT1 is in use by another call of this process");
  EXPECT_EQ(vtarget::activeTarget()->statistics().resets, 0u);
}

TEST_F(Doctor, TheFindingsComeInTheOrderOfTheChecksAndWithoutACallbackOnlyTheResult) {
  open("");
  std::vector<Seen> all;
  EXPECT_EQ(kestoDoctor(1, record, &all), KESTO_LINE_READY);
  ASSERT_FALSE(all.empty());
  for (size_t i = 1; i < all.size(); ++i) EXPECT_LE(all[i - 1].check, all[i].check);
  EXPECT_EQ(all.back().check, KESTO_CHECK_LINES);
  bool virtualNoted = false;
  for (const Seen& s : all) {
    virtualNoted = virtualNoted || (s.check == KESTO_CHECK_VIRTUAL && s.severity == KESTO_FINDING_NOTE &&
                                    s.fix == "unset KESTO_VIRTUAL_TARGET");
  }
  EXPECT_TRUE(virtualNoted);
  EXPECT_EQ(kestoDoctor(1, nullptr, nullptr), KESTO_LINE_READY);
}

}  // namespace
}  // namespace kesto::test
