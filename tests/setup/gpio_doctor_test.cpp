// The gpio cable's doctor: on the virtual gpiochip its chip, lines and line check; what
// it says when libgpiod cannot be loaded and when the machine has no gpiochip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kesto/kesto.h"
#include "kesto/setup/doctor_findings.h"
#include "portkit/gpio_calls.h"
#include "tests/setup/seen_findings.h"
#include "tests/support/temp_root.h"
#include "tests/support/virtual_boards.h"

namespace kesto::test {
namespace {

class GpioDoctor : public testing::Test {
 protected:
  void TearDown() override {
    portkit::installGpiodLibrary(nullptr);
    kestoRelease();
    unsetenv("KESTO_VIRTUAL_TARGET");
    unsetenv("KESTO_VIRTUAL_OPTIONS");
  }
  void boards(int count, const std::string& options) {
    setVirtualBoards(root, count, options);
    ASSERT_EQ(kestoInit(), 1);
  }
  TempRoot root;
};

TEST_F(GpioDoctor, OnTheVirtualChipItChecksTheCablesLines) {
  const struct {
    const char* name;
    int boards;
    const char* options;
    const char* cable;
    int picture;
    int check;
    int severity;
    const char* text;
  } cases[] = {
      {"ready", 1, "clock=24", "gpio", KESTO_LINE_READY, KESTO_CHECK_LINES, KESTO_FINDING_OK,
       "gpio gpiochip0 (SCK 11, MOSI 10, MISO 9, RESET 25)"},
      {"the chip", 1, "clock=24", "gpio", KESTO_LINE_READY, KESTO_CHECK_GPIO_CHIPS,
       KESTO_FINDING_OK, "gpiochip0: \"kesto-virtual\", 54 lines"},
      {"the second board's lines", 2, "clock=24", "gpio:SCK=21,MOSI=20,MISO=19,RESET=16",
       KESTO_LINE_READY, KESTO_CHECK_GPIO_LINES, KESTO_FINDING_OK,
       "RESET is line 16 (GPIO16) of gpiochip0: free"},
      {"no power", 1, "clock=24,absent", "gpio", KESTO_LINE_MISO_HIGH, KESTO_CHECK_LINES,
       KESTO_FINDING_PROBLEM, "MISO always 1"},
      {"a held line", 1, "clock=24,gpio-used=10:spi0", "gpio", KESTO_LINE_NOT_CHECKED,
       KESTO_CHECK_GPIO_LINES, KESTO_FINDING_PROBLEM,
       "MOSI is line 10 (GPIO10) of gpiochip0: used by spi0; stop what holds it"},
      {"no chip", 1, "clock=24,gpio-chip=missing", "gpio", KESTO_LINE_NOT_CHECKED,
       KESTO_CHECK_GPIO_CHIPS, KESTO_FINDING_PROBLEM, "no gpiochip: this machine has no GPIO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boards(c.boards, c.options);
    std::vector<Seen> seen;
    EXPECT_EQ(kestoDoctorCable(c.cable, record, &seen), c.picture) << told(seen);
    EXPECT_NE(found(seen, KESTO_CHECK_GPIO_LIBRARY, KESTO_FINDING_NOTE, "virtual gpiochip"),
              nullptr)
        << told(seen);
    EXPECT_NE(found(seen, c.check, c.severity, c.text), nullptr) << told(seen);
    kestoRelease();
  }
}

// Without libgpiod the doctor names the package to install and checks nothing further;
// a run on the cable is refused with the same advice before any line is touched.
TEST_F(GpioDoctor, WithoutLibgpiodItSaysWhatToInstall) {
  portkit::installGpiodLibrary("libgpiod-not-installed.so.2");
  std::vector<Seen> seen;
  EXPECT_EQ(kestoDoctorCable("gpio", record, &seen), KESTO_LINE_NOT_CHECKED);
  const Seen* library = found(seen, KESTO_CHECK_GPIO_LIBRARY, KESTO_FINDING_PROBLEM,
                              "libgpiod cannot be loaded: libgpiod-not-installed.so.2");
  ASSERT_NE(library, nullptr) << told(seen);
  EXPECT_EQ(library->fix, "sudo apt-get install libgpiod2");
  EXPECT_NE(found(seen, KESTO_CHECK_LINES, KESTO_FINDING_PROBLEM, "no libgpiod: no line check"),
            nullptr)
      << told(seen);
  EXPECT_EQ(found(seen, KESTO_CHECK_GPIO_CHIPS, KESTO_FINDING_OK, ""), nullptr) << told(seen);
}

// This machine has no gpiochip: with libgpiod there, the doctor says so and what to check.
TEST_F(GpioDoctor, WithoutAGpiochipItSaysWhatToCheck) {
  std::string failure;
  if (portkit::gpioCalls(failure) == nullptr) GTEST_SKIP() << "no libgpiod here: " << failure;
  if (std::filesystem::exists("/dev/gpiochip0")) GTEST_SKIP() << "this machine has a gpiochip";
  std::vector<Seen> seen;
  EXPECT_EQ(kestoDoctorCable("gpio", record, &seen), KESTO_LINE_NOT_CHECKED);
  const Seen* none = found(seen, KESTO_CHECK_GPIO_CHIPS, KESTO_FINDING_PROBLEM, "no gpiochip");
  ASSERT_NE(none, nullptr) << told(seen);
  EXPECT_EQ(none->fix, "ls -l /dev/gpiochip*");
  EXPECT_NE(found(seen, KESTO_CHECK_LINES, KESTO_FINDING_PROBLEM, "no gpiochip: no line check"),
            nullptr)
      << told(seen);
}

// Who may open a chip's device file, and the fix for one who may not: the group to join,
// or, for a chip no rule gave to a group (root's), the packaged rule to apply.
TEST(GpioAccessFinding, NamesTheGroupToJoinOrTheRuleToApply) {
  const struct {
    const char* name;
    portkit::FileAccess access;
    int severity;
    const char* text;
    const char* fix;
  } cases[] = {
      {"may open", {true, true, "gpio", 0660, true}, KESTO_FINDING_OK,
       "this user may open /dev/gpiochip0 (group gpio, mode 0660)", ""},
      {"not in the group", {true, false, "gpio", 0660, false}, KESTO_FINDING_PROBLEM,
       "this user may not open /dev/gpiochip0 (group gpio, mode 0660): not in the group gpio",
       "sudo usermod -aG gpio $USER"},
      {"no rule", {true, false, "root", 0600, false}, KESTO_FINDING_PROBLEM,
       "(group root, mode 0600): the udev rule 60-kesto-gpio.rules that gives the gpiochips to "
       "the group gpio is not in force",
       "sudo udevadm control --reload-rules && sudo udevadm trigger --subsystem-match=gpio"},
      {"the group may not write", {true, false, "gpio", 0640, true}, KESTO_FINDING_PROBLEM,
       "60-kesto-gpio.rules",
       "sudo udevadm control --reload-rules && sudo udevadm trigger --subsystem-match=gpio"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const portkit::Finding finding = setup::gpioAccessFinding("gpiochip0", c.access);
    EXPECT_EQ(finding.check, portkit::Check::gpioAccess);
    EXPECT_EQ(static_cast<int>(finding.severity), c.severity);
    EXPECT_NE(finding.text.find(c.text), std::string::npos) << finding.text;
    EXPECT_EQ(finding.fix, c.fix);
  }
}

}  // namespace
}  // namespace kesto::test
