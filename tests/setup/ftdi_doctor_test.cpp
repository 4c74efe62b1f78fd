// The FTDI cable's doctor on the virtual adapters: the adapters it lists, the adapter it
// checks the lines through and each picture, what stops it, and what a machine's sysfs
// (a folder laid out as one) tells of an adapter's device file and kernel driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kesto/setup/doctor_findings.h"
#include "tests/setup/seen_findings.h"
#include "tests/support/temp_root.h"
#include "tests/support/virtual_boards.h"

namespace kesto::test {
namespace {

class FtdiDoctor : public testing::Test {
 protected:
  void TearDown() override {
    unsetenv("KESTO_VIRTUAL_TARGET");
    unsetenv("KESTO_VIRTUAL_OPTIONS");
  }
  void boards(int count, const std::string& options) {
    setVirtualBoards(root, count, options);
  }
  int doctor(const engine::FtdiCable& cable, std::vector<Seen>& seen,
             const std::string& machine = "/nonexistent") {
    return setup::checkFtdiCable(cable, machine, setup::Reporter(record, &seen));
  }
  TempRoot root;
};

engine::FtdiCable withSerial(const char* serial) {
  engine::FtdiCable cable;
  cable.serial = serial;
  return cable;
}

engine::FtdiCable ofProduct(int product) {
  engine::FtdiCable cable;
  cable.product = product;
  return cable;
}

TEST_F(FtdiDoctor, ListsTheAdaptersAndChecksTheLinesThroughTheCablesOne) {
  const struct {
    const char* name;
    int boards;
    const char* options;
    engine::FtdiCable cable;
    int picture;
    const char* line;  // part of the line check's finding
  } cases[] = {
      {"one adapter", 1, "", {}, KESTO_LINE_READY, "ftdi 0403:6014 VIRT1 (SCK AD0, MOSI AD1"},
      {"no power", 1, "miso=1", {}, KESTO_LINE_MISO_HIGH, "ftdi 0403:6014 VIRT1"},
      {"shorted MISO", 1, "miso=0", {}, KESTO_LINE_MISO_LOW, "ftdi 0403:6014 VIRT1"},
      {"the second by serial", 2, "", withSerial("VIRT2"), KESTO_LINE_READY,
       "ftdi 0403:6014 VIRT2"},
      {"two and no serial", 2, "", {}, KESTO_LINE_NOT_CHECKED, "serial"},
      {"a serial none has", 2, "", withSerial("FT00NONE"), KESTO_LINE_NOT_CHECKED, "FT00NONE"},
      {"another kind", 1, "", ofProduct(0x6010), KESTO_LINE_NOT_CHECKED,
       "no FTDI adapter: no line check"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boards(c.boards, c.options);
    std::vector<Seen> seen;
    EXPECT_EQ(doctor(c.cable, seen), c.picture) << told(seen);
    EXPECT_TRUE(found(seen, KESTO_CHECK_FTDI_LIBRARY, KESTO_FINDING_NOTE, "virtual adapters"));
    for (int board = 1; board <= c.boards; ++board) {
      EXPECT_TRUE(found(seen, KESTO_CHECK_FTDI_ADAPTERS, KESTO_FINDING_OK,
                      "0403:6014 serial VIRT" + std::to_string(board) + ": \"Virtual FT232H\""))
          << told(seen);
    }
    bool line = false;
    for (const Seen& s : seen)
      line = line || (s.check == KESTO_CHECK_LINES && s.text.find(c.line) != std::string::npos);
    EXPECT_TRUE(line) << told(seen);
  }
  std::vector<Seen> seen;
  boards(1, "");
  doctor(ofProduct(0x6010), seen);
  EXPECT_TRUE(found(seen, KESTO_CHECK_FTDI_ADAPTERS, KESTO_FINDING_PROBLEM,
                  "no FTDI adapter 0403:6010 found"))
      << told(seen);
}

// Whether the adapter keeps the page writes' waits, from what holds SCK when let go.
TEST_F(FtdiDoctor, SaysWhetherTheAdapterKeepsThePageWaits) {
  const struct {
    const char* options;
    int severity;
    const char* says;
  } cases[] = {
      {"", KESTO_FINDING_OK, "SCK stays low when let go: the adapter keeps each page write's wait"},
      {"usb-no-pull-downs", KESTO_FINDING_NOTE,
       "SCK rises when let go: each page write's wait is kept by this machine"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    boards(1, c.options);
    std::vector<Seen> seen;
    EXPECT_EQ(doctor({}, seen), KESTO_LINE_READY) << told(seen);
    EXPECT_TRUE(found(seen, KESTO_CHECK_LINES, c.severity, c.says)) << told(seen);
  }
}

// A folder laid out as a machine's sysfs and /dev/bus/usb with the virtual adapter in it.
void fakeMachine(const std::string& root, const char* driver, bool node) {
  namespace fs = std::filesystem;
  const fs::path device = root + "/sys/bus/usb/devices/1-2";
  fs::create_directories(device);
  fs::create_directories(root + "/sys/bus/usb/devices/1-2:1.0");
  for (const auto& [file, text] : {std::pair{"idVendor", "0403"},
                                   {"idProduct", "6014"},
                                   {"serial", "VIRT1"},
                                   {"busnum", "1"},
                                   {"devnum", "5"}}) {
    std::ofstream(device / file) << text << "\n";
  }
  if (driver != nullptr) {
    fs::create_directories(root + "/sys/bus/usb/drivers/" + driver);
    fs::create_directory_symlink(root + "/sys/bus/usb/drivers/" + driver,
                                 root + "/sys/bus/usb/devices/1-2:1.0/driver");
  }
  if (node) {
    fs::create_directories(root + "/dev/bus/usb/001");
    std::ofstream(root + "/dev/bus/usb/001/005") << "";
  }
}

TEST_F(FtdiDoctor, TellsTheAdaptersDeviceFileAndWhetherFtdiSioHoldsIt) {
  const struct {
    const char* name;
    const char* driver;
    bool node;
    int check;
    int severity;
    const char* text;
  } cases[] = {
      {"held by ftdi_sio", "ftdi_sio", true, KESTO_CHECK_FTDI_DRIVER, KESTO_FINDING_NOTE,
       "0403:6014 VIRT1: the kernel's ftdi_sio driver holds it"},
      {"no driver", nullptr, true, KESTO_CHECK_FTDI_DRIVER, KESTO_FINDING_OK,
       "0403:6014 VIRT1: no kernel driver holds it"},
      {"another driver", "usbfs", true, KESTO_CHECK_FTDI_DRIVER, KESTO_FINDING_OK,
       "no kernel driver holds it"},
      {"its device file", nullptr, true, KESTO_CHECK_FTDI_ACCESS, KESTO_FINDING_OK,
       "this user may open "},
      {"no device file", nullptr, false, KESTO_CHECK_FTDI_ACCESS, KESTO_FINDING_PROBLEM,
       "/dev/bus/usb/001/005 is not there"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string machine = root.file(c.name);
    fakeMachine(machine, c.driver, c.node);
    boards(1, "");
    std::vector<Seen> seen;
    EXPECT_EQ(doctor({}, seen, machine), KESTO_LINE_READY) << told(seen);
    EXPECT_TRUE(found(seen, c.check, c.severity, c.text)) << told(seen);
  }
}

// Without the virtual adapters and with no adapter in sysfs: the doctor stops after the
// library or the adapters, and says what to check.
TEST_F(FtdiDoctor, WithoutAnAdapterItSaysWhatToCheck) {
  std::vector<Seen> seen;
  EXPECT_EQ(doctor({}, seen), KESTO_LINE_NOT_CHECKED);
  const bool noLibrary = found(seen, KESTO_CHECK_FTDI_LIBRARY, KESTO_FINDING_PROBLEM,
                               "libftdi1 cannot be loaded") != nullptr;
  const char* const noAdapterText = "no FTDI adapter 0403:6014 found: check that it is plugged in";
  const bool noAdapter =
      found(seen, KESTO_CHECK_FTDI_ADAPTERS, KESTO_FINDING_PROBLEM, noAdapterText) != nullptr;
  EXPECT_TRUE(noLibrary || noAdapter) << told(seen);
  EXPECT_TRUE(found(seen, KESTO_CHECK_LINES, KESTO_FINDING_PROBLEM, "no line check")) << told(seen);
}

}  // namespace
}  // namespace kesto::test
