// The pictures the documents show: the committed copy of the cable's wiring picture is
// the one the build draws from the link's table of lines, and docs/wiring.md shows it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kesto/kesto.h"
#include "tests/platform/file_content.h"

namespace kesto::test {
namespace {

TEST(DocsPictures, TheCommittedWiringPicturesAreTheOnesTheBuildDraws) {
  const struct {
    const char* built;
    const char* committed;
  } pictures[] = {
      {KESTO_BUILT_WIRING, "docs/wiring.png"},
      {KESTO_BUILT_GPIO_WIRING, "docs/wiring-gpio.png"},
      {KESTO_BUILT_FTDI_WIRING, "docs/wiring-ftdi.png"},
  };
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.committed);
    const std::string built = readFile(p.built);
    ASSERT_GT(built.size(), 8u);
    EXPECT_EQ(built.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_TRUE(built == readFile(std::string(KESTO_SOURCE_DIR "/") + p.committed))
        << p.committed << " is not what the build draws: copy " << p.built << " there";
  }
}

// The gpio page shows its picture and, row for row, the signals of kestoCablePinoutText("gpio")
// with their Pi pins and header pins.
TEST(DocsPictures, TheGpioWiringPageIsThePinout) {
  const std::string page = readFile(KESTO_SOURCE_DIR "/docs/wiring-gpio.md");
  EXPECT_NE(page.find("](wiring-gpio.png)"), std::string::npos);
  EXPECT_NE(page.find("not 5 V tolerant"), std::string::npos);
  int signals = 0;
  std::istringstream pinout(kestoCablePinoutText("gpio"));
  for (std::string line; std::getline(pinout, line);) {
    std::istringstream fields(line);
    std::string signal, bcm, piPin, header;
    if (!(fields >> signal >> bcm >> piPin >> header) || signal == "signal" ||
        piPin.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    SCOPED_TRACE(signal);
    ++signals;
    EXPECT_NE(page.find("| " + signal + " | " + bcm + " | " + piPin + " | " + header + " |"),
              std::string::npos);
  }
  EXPECT_EQ(signals, 5);
}

// The FTDI page shows its picture and, row for row, the signals of
// kestoCablePinoutText("ftdi") with their adapter pins, ADBUS bits and header pins.
TEST(DocsPictures, TheFtdiWiringPageIsThePinout) {
  const std::string page = readFile(KESTO_SOURCE_DIR "/docs/wiring-ftdi.md");
  EXPECT_NE(page.find("](wiring-ftdi.png)"), std::string::npos);
  EXPECT_NE(page.find("not 5 V tolerant"), std::string::npos);
  EXPECT_NE(page.find("10 kOhm resistor from SCK to ground"), std::string::npos);
  int signals = 0;
  std::istringstream pinout(kestoCablePinoutText("ftdi"));
  for (std::string line; std::getline(pinout, line);) {
    std::istringstream fields(line);
    std::string signal, pin, adbus, header;
    if (!(fields >> signal >> pin >> adbus >> header) || signal == "signal" ||
        header.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    SCOPED_TRACE(signal);
    ++signals;
    EXPECT_NE(page.find("| " + signal + " | " + pin + " | " + adbus + " | " + header + " |"),
              std::string::npos);
  }
  EXPECT_EQ(signals, 6);
}

TEST(DocsPictures, TheWiringPageShowsThePicture) {
  const std::string page = readFile(KESTO_SOURCE_DIR "/docs/wiring.md");
  EXPECT_NE(page.find("](wiring.png)"), std::string::npos);
}

// The first four cells of each row of the page's tables: signal, pins, port bit and
// header pin.
std::vector<std::vector<std::string>> tableRows(const std::string& page) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(page);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("| ", 0) != 0) continue;
    std::vector<std::string> cells;
    for (size_t at = 2; cells.size() < 4;) {
      const size_t end = line.find(" |", at);
      if (end == std::string::npos) break;
      cells.push_back(line.substr(at, end - at));
      at = end + 3;
    }
    rows.push_back(cells);
  }
  return rows;
}

// The page's table says what kestoPinoutText says, row for row.
TEST(DocsPictures, TheWiringPagesTableIsThePinout) {
  const auto rows = tableRows(readFile(KESTO_SOURCE_DIR "/docs/wiring.md"));
  int signals = 0;
  std::istringstream pinout(kestoPinoutText());
  for (std::string line; std::getline(pinout, line);) {
    std::istringstream fields(line);
    std::string signal, pins;
    if (!(fields >> signal >> pins) || signal == "signal" || signal[0] == 'D' ||
        pins.find_first_of("0123456789-") != 0) {
      continue;
    }
    SCOPED_TRACE(signal);
    ++signals;
    bool found = false;
    for (const auto& row : rows) {
      if (row.size() != 4 || row[0] != signal) continue;
      found = true;
      EXPECT_EQ(row[1], pins);
      EXPECT_NE(line.find(row[2]), std::string::npos) << line;
      EXPECT_NE(line.find(" " + row[3] + " "), std::string::npos) << line;
    }
    EXPECT_TRUE(found);
  }
  EXPECT_EQ(signals, 6);
}

}  // namespace
}  // namespace kesto::test
