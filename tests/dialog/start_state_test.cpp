// The dialog's initial state from its start parameters and the remembered settings.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "kesto/dialog/settings.h"
#include "standins/registry.h"
#include "tests/dialog/dialog_fixture.h"

namespace kesto::test {
namespace {

namespace fs = std::filesystem;
using standins::RegistryKey;
using standins::RegType;

constexpr int kRadios[] = {IDC_PROGRAM_VERIFY, IDC_PROGRAM, IDC_VERIFY, IDC_READ, IDC_FLASH_TEST};
constexpr int kLockGroup[] = {IDC_PROTECTION, IDC_BOOT_BLOCK, IDC_READ_PROTECT};
constexpr int kFileGroup[] = {IDC_HEXFILE, IDC_BROWSE};

RegistryKey settingsKey() {
  std::optional<RegistryKey> key = RegistryKey::create(kSettingsKey);
  EXPECT_TRUE(key.has_value());
  return *key;
}

class StartState : public DialogTest {};

TEST_F(StartState, StartActionChecksOneRadioButtonNeverTheFlashTest) {
  const struct {
    const char* name;
    int startAction;
    int checked;
  } cases[] = {
      {"one", 1, IDC_PROGRAM_VERIFY},
      {"two", 2, IDC_PROGRAM},
      {"three", 3, IDC_VERIFY},
      {"four", 4, IDC_READ},
      {"five", 5, IDC_PROGRAM_VERIFY},
      {"zero", 0, IDC_PROGRAM_VERIFY},
      {"negative", -1, IDC_PROGRAM_VERIFY},
  };
  start(interactive());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KestoStartParameters parameters = interactive();
    parameters.startAction = c.startAction;
    restart(parameters);
    for (int id : kRadios) EXPECT_EQ(view->isChecked(id), id == c.checked) << id;
  }
}

TEST_F(StartState, LockFlagsSetTheCheckBoxesAndTheProtectionList) {
  const struct {
    const char* name;
    int lockFlags;
    bool boot, read;
    int protection;
  } cases[] = {
      {"none", 0x00, false, false, 0},
      {"read", 0x01, false, true, 0},
      {"boot", 0x10, true, false, 0},
      {"size3", 0x06, false, false, 3},
      {"size7", 0x0E, false, false, 7},
      {"all", 0x1F, true, true, 7},
      {"otherBitsIgnored", 0xE0, false, false, 0},
  };
  start(interactive());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KestoStartParameters parameters = interactive();
    parameters.lockFlags = c.lockFlags;
    restart(parameters);
    EXPECT_EQ(view->isChecked(IDC_BOOT_BLOCK), c.boot);
    EXPECT_EQ(view->isChecked(IDC_READ_PROTECT), c.read);
    EXPECT_EQ(view->selection(IDC_PROTECTION), c.protection);
  }
}

TEST_F(StartState, ListsStatusAndDeviceFieldsAtTheStart) {
  start(interactive());
  const ControlState protection = view->control(IDC_PROTECTION);
  ASSERT_EQ(protection.items.size(), 8u);
  EXPECT_EQ(protection.items.front(), "All Memory Unlocked");
  EXPECT_EQ(protection.items[1], "Lock Upper 512 Bytes");
  EXPECT_EQ(protection.items[6], "Lock Upper 16384 Bytes");
  EXPECT_EQ(protection.items.back(), "All Memory Locked");
  EXPECT_EQ(view->control(IDC_PORT).items, std::vector<std::string>{"LPT1"});
  const std::vector<std::string> clocks = {"3.0000",  "3.6864",  "4.0000",  "7.3728",  "8.0000",
                                           "11.0592", "12.0000", "13.0000", "14.7456", "16.0000",
                                           "18.4320", "20.0000", "22.1184", "24.0000"};
  EXPECT_EQ(view->control(IDC_CLOCK).items, clocks);
  const ControlState status = view->control(IDC_STATUS);
  EXPECT_EQ(status.text, "Ready.");
  EXPECT_TRUE(status.bold);
  EXPECT_EQ(view->control(IDC_PROGRESS).progress, 0);
  EXPECT_EQ(view->text(IDC_DEVICE_ID), "-");
  EXPECT_EQ(view->text(IDC_LOCK_STATUS), "-");
  EXPECT_EQ(view->text(IDCANCEL), "Exit");
  EXPECT_FALSE(gui->failed());
  EXPECT_FALSE(gui->busy());
}

TEST_F(StartState, ClockFromParameterOrSettingsClampedAndMatchedExactly) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* name;
    float clockMHz;
    int stored;  // -1 no key, 0 key without the value, 1 the value below
    float storedMHz;
    int selection;
    const char* text;
  } cases[] = {
      {"noKeyDefault", 0.0f, -1, 0, 8, "14.7456"},
      {"keyWithoutValue", 0.0f, 0, 0, 0, "3.0000"},
      {"remembered", 0.0f, 1, 11.0592f, 5, "11.0592"},
      {"rememberedOffTable", 0.0f, 1, 10.5f, -1, "10.5000"},
      {"rememberedNaN", 0.0f, 1, nan, 0, "3.0000"},
      {"parameterWins", 18.432f, 1, 11.0592f, 10, "18.4320"},
      {"tooHigh", 30.0f, -1, 0, 13, "24.0000"},
      {"tooLow", 2.0f, -1, 0, 0, "3.0000"},
      {"offTable", 9.8304f, -1, 0, -1, "9.8304"},
      {"nearTableIsNotTable", 14.7457f, -1, 0, -1, "14.7457"},
  };
  start(interactive());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(root.file("registry"));
    if (c.stored >= 0) settingsKey();
    if (c.stored == 1) {
      ASSERT_TRUE(settingsKey().set("LastUsedClkFreq", RegType::kBinary, &c.storedMHz, 4));
    }
    KestoStartParameters parameters = interactive();
    parameters.clockMHz = c.clockMHz;
    restart(parameters);
    EXPECT_EQ(view->selection(IDC_CLOCK), c.selection);
    EXPECT_EQ(view->text(IDC_CLOCK), c.text);
  }
}

TEST_F(StartState, ClockValueOfAnotherLengthOrTypeIsUnreadable) {
  const uint8_t shortValue[2] = {0x40, 0x41};
  const uint8_t longValue[8] = {0, 0, 0xC0, 0x41, 0, 0, 0, 0};
  start(interactive());
  for (const auto& [name, data, size] : {std::tuple{"short", shortValue, sizeof shortValue},
                                         std::tuple{"long", longValue, sizeof longValue}}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(settingsKey().set("LastUsedClkFreq", RegType::kBinary, data, size));
    KestoStartParameters parameters = interactive();
    parameters.clockMHz = 0.0f;
    restart(parameters);
    EXPECT_EQ(view->text(IDC_CLOCK), "3.0000");
  }
  ASSERT_TRUE(settingsKey().setDword("LastUsedClkFreq", 0x41C00000u));  // 24.0 as a DWORD
  KestoStartParameters parameters = interactive();
  parameters.clockMHz = 0.0f;
  restart(parameters);
  EXPECT_EQ(view->text(IDC_CLOCK), "3.0000");
}

TEST_F(StartState, PortFromParameterOrSettingsWithinTheListedPorts) {
  // The virtual target offers one port: every number ends as LPT1.
  const struct {
    const char* name;
    int portNumber;
    int stored;  // -1 no key, 0 key without the value, else the value
  } cases[] = {
      {"seven", 7, -1},
      {"zeroNoKey", 0, -1},
      {"zeroNoValue", 0, 0},
      {"remembered", 0, 3},
      {"low16BitsOfRemembered", 0, 0x10000},
      {"negative", -4, -1},
  };
  start(interactive());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(root.file("registry"));
    if (c.stored >= 0) settingsKey();
    if (c.stored > 0) {
      ASSERT_TRUE(settingsKey().setDword("LastUsedPPort", static_cast<uint32_t>(c.stored)));
    }
    KestoStartParameters parameters = interactive();
    parameters.portNumber = c.portNumber;
    restart(parameters);
    EXPECT_EQ(view->selection(IDC_PORT), 0);
    EXPECT_EQ(view->text(IDC_PORT), "LPT1");
  }
}

TEST_F(StartState, StartFileShownWithItsFullPathAndItsFolderMadeCurrent) {
  start(interactive());
  const std::string path = hexFile("start.hex", 0, {0x02});
  fs::create_directory(root.file("elsewhere"));
  fs::current_path(root.file("elsewhere"));
  restart(interactive("../start.hex"));
  EXPECT_EQ(view->text(IDC_HEXFILE), fs::path(path).lexically_normal().string());
  EXPECT_TRUE(view->control(IDC_HEXFILE).caretAtEnd);
  EXPECT_TRUE(fs::equivalent(fs::current_path(), root.path()));
  EXPECT_EQ(view->focused(), IDOK);
  EXPECT_EQ(view->text(IDC_STATUS), "Ready.");
}

TEST_F(StartState, MissingStartFileLeavesTheFieldEmptyAndIsNamedOnTheStatusLine) {
  start(interactive(root.file("absent.hex")));
  EXPECT_EQ(view->text(IDC_HEXFILE), "");
  EXPECT_EQ(view->text(IDC_STATUS), "There is no file named \"" + root.file("absent.hex") + "\"");
  EXPECT_TRUE(view->control(IDC_STATUS).bold);
  EXPECT_EQ(view->focused(), IDC_HEXFILE);
  EXPECT_TRUE(presenter.boxes.empty());
}

TEST_F(StartState, NoStartFileShowsTheRememberedOneUnchecked) {
  start(interactive());
  EXPECT_EQ(view->text(IDC_HEXFILE), "");  // no key
  EXPECT_EQ(view->focused(), IDC_HEXFILE);
  settingsKey();
  restart(interactive());
  EXPECT_EQ(view->text(IDC_HEXFILE), "");  // key without the value
  ASSERT_TRUE(settingsKey().setString("LastUsedHexFile", "/gone/last.hex"));
  restart(interactive());
  EXPECT_EQ(view->text(IDC_HEXFILE), "/gone/last.hex");
  EXPECT_TRUE(view->control(IDC_HEXFILE).caretAtEnd);
  EXPECT_EQ(view->focused(), IDOK);
}

// Which control each enable flag governs at the start.
struct EnableFlag {
  const char* name;
  int KestoStartParameters::*flag;
  std::vector<int> controls;
};

const std::vector<EnableFlag>& enableFlags() {
  static const std::vector<EnableFlag> flags = {
      {"file", &KestoStartParameters::enableFile, {IDC_HEXFILE, IDC_BROWSE}},
      {"action", &KestoStartParameters::enableAction, {std::begin(kRadios), std::end(kRadios)}},
      {"deviceInfo", &KestoStartParameters::enableDeviceInfo, {IDC_GET_FROM_DEVICE}},
      {"lock", &KestoStartParameters::enableLock, {std::begin(kLockGroup), std::end(kLockGroup)}},
      {"port", &KestoStartParameters::enablePort, {IDC_PORT}},
      {"clock", &KestoStartParameters::enableClock, {IDC_CLOCK}},
  };
  return flags;
}

TEST_F(StartState, EachEnableFlagGovernsItsControlsAlone) {
  start(interactive());
  for (const EnableFlag& off : enableFlags()) {
    SCOPED_TRACE(off.name);
    KestoStartParameters parameters = interactive();
    parameters.*off.flag = 0;
    restart(parameters);
    for (const EnableFlag& each : enableFlags()) {
      for (int id : each.controls) EXPECT_EQ(view->enabled(id), &each != &off) << id;
    }
    EXPECT_TRUE(view->enabled(IDOK));
    EXPECT_TRUE(view->enabled(IDCANCEL));
  }
}

TEST_F(StartState, UnattendedDisablesEveryGroupAndClicksDoIt) {
  open();
  const std::string path = hexFile("job.hex", 0, {0x02});
  KestoStartParameters parameters = interactive(path);
  parameters.unattended = 1;
  restart(parameters);
  for (const EnableFlag& each : enableFlags()) {
    for (int id : each.controls) EXPECT_FALSE(view->enabled(id)) << id;
  }
  EXPECT_TRUE(view->enabled(IDOK));
  EXPECT_EQ(view->focused(), IDOK);
  EXPECT_EQ(view->postedClicks(), std::vector<int>{IDOK});
}

TEST_F(StartState, UnattendedWithAnEmptyFileFieldIsSwitchedOff) {
  KestoStartParameters parameters = interactive(std::nullopt);
  parameters.unattended = 1;
  start(parameters);
  EXPECT_EQ(view->focused(), IDC_HEXFILE);
  EXPECT_TRUE(view->postedClicks().empty());
  // Nothing runs by itself: Exit ends the dialog, which was never busy.
  EXPECT_TRUE(view->press(IDCANCEL));
  EXPECT_TRUE(view->ended());
  EXPECT_EQ(view->statusTexts(), std::vector<std::string>{"Ready."});
}

TEST_F(StartState, RadioButtonsEnableTheLockAndFileGroups) {
  const struct {
    int radio;
    bool lock, file;  // with both flags set
  } rules[] = {
      {IDC_PROGRAM_VERIFY, true, true}, {IDC_PROGRAM, true, true},      {IDC_VERIFY, false, true},
      {IDC_READ, false, true},          {IDC_FLASH_TEST, false, false},
  };
  start(interactive());
  for (const auto& [enableLock, enableFile] : {std::pair{1, 1}, {0, 1}, {1, 0}, {0, 0}}) {
    KestoStartParameters parameters = interactive();
    parameters.enableLock = enableLock;
    parameters.enableFile = enableFile;
    restart(parameters);
    for (const auto& rule : rules) {
      SCOPED_TRACE(testing::Message()
                   << rule.radio << " lock " << enableLock << " file " << enableFile);
      ASSERT_TRUE(view->press(rule.radio));
      EXPECT_TRUE(view->isChecked(rule.radio));
      for (int id : kLockGroup) EXPECT_EQ(view->enabled(id), rule.lock && enableLock != 0);
      for (int id : kFileGroup) EXPECT_EQ(view->enabled(id), rule.file && enableFile != 0);
    }
  }
}

TEST_F(StartState, VerifyAtTheStartKeepsTheLockGroupEnabledUntilARadioClick) {
  KestoStartParameters parameters = interactive();
  parameters.startAction = 3;
  start(parameters);
  EXPECT_TRUE(view->isChecked(IDC_VERIFY));
  for (int id : kLockGroup) EXPECT_TRUE(view->enabled(id));
  ASSERT_TRUE(view->press(IDC_VERIFY));
  for (int id : kLockGroup) EXPECT_FALSE(view->enabled(id));
}

}  // namespace
}  // namespace kesto::test
