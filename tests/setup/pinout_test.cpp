// The cable's pinout as kestoPinoutText gives it: every line of the link on the pin
// and bit the link drives, and on the header pin it reaches.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kesto/kesto.h"

namespace kesto::test {
namespace {

struct Row {
  std::string signal, pins, bit, header, rest;
};

// The table's rows by their first field: signal, pins, port bit (four words, or "-"),
// header pin, and the rest of the line.
std::vector<Row> rows(const std::string& text) {
  std::vector<Row> result;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    Row r;
    if (!(fields >> r.signal >> r.pins)) continue;
    std::string word;
    fields >> word;
    r.bit = word;
    if (word != "-") {
      for (int i = 0; i < 3 && fields >> word; ++i) r.bit += " " + word;
    }
    fields >> r.header;
    std::getline(fields, r.rest);
    result.push_back(r);
  }
  return result;
}

const Row* find(const std::vector<Row>& table, const std::string& signal) {
  for (const Row& r : table) {
    if (r.signal == signal) return &r;
  }
  return nullptr;
}

TEST(Pinout, EveryLineIsOnItsConnectorPinBitAndHeaderPin) {
  const std::vector<Row> table = rows(kestoPinoutText());
  const struct {
    const char* signal;
    const char* pins;
    const char* bit;
    const char* header;
    const char* way;
  } expected[] = {
      {"SCK", "6", "data bit 4 (0x10)", "3", "out"},
      {"MOSI", "7", "data bit 5 (0x20)", "4", "out"},
      {"MISO", "12", "status bit 5 (0x20)", "1", "in"},
      {"RESET", "8", "data bit 6 (0x40)", "5", "out"},
      {"GND", "18-25", "-", "6", ""},
      {"VCC", "-", "-", "2", "not connected to the PC"},
      {"D0", "2", "data bit 0 (0x01)", "-", "open"},
      {"D3", "5", "data bit 3 (0x08)", "-", "open"},
      {"D7", "9", "data bit 7 (0x80)", "-", "open"},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.signal);
    const Row* r = find(table, e.signal);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->pins, e.pins);
    EXPECT_EQ(r->bit, e.bit);
    EXPECT_EQ(r->header, e.header);
    EXPECT_NE(r->rest.find(e.way), std::string::npos) << r->rest;
  }
}

TEST(Pinout, EachSignalHasItsSeriesResistorAndEveryHeaderPinOneRow) {
  const std::vector<Row> table = rows(kestoPinoutText());
  std::vector<int> headerRows(7, 0);
  for (const Row& r : table) {
    if (r.header.size() == 1 && r.header[0] >= '1' && r.header[0] <= '6') {
      ++headerRows[static_cast<size_t>(r.header[0] - '0')];
    }
  }
  for (int pin = 1; pin <= 6; ++pin) EXPECT_EQ(headerRows[static_cast<size_t>(pin)], 1) << pin;
  for (const char* signal : {"SCK", "MOSI", "MISO", "RESET"}) {
    const Row* r = find(table, signal);
    ASSERT_NE(r, nullptr) << signal;
    std::istringstream rest(r->rest);
    std::string ohms, unit;
    rest >> ohms >> unit;
    EXPECT_EQ(ohms + " " + unit, "330 ohm") << signal;
  }
  EXPECT_EQ(kestoPinoutText(), kestoPinoutText());  // one static text
}

// The FTDI cable's rows: signal, adapter pin, ADBUS bit, header pin, way.
TEST(Pinout, TheFtdiCablesLinesAreOnTheirAdapterPinsAndHeaderPins) {
  // Its columns are one word each: signal, adapter pin, ADBUS bit, header pin.
  std::vector<Row> table;
  std::istringstream lines(kestoCablePinoutText("ftdi"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    Row r;
    if (!(fields >> r.signal >> r.pins >> r.bit >> r.header)) continue;
    std::getline(fields, r.rest);
    table.push_back(r);
  }
  const struct {
    const char* signal;
    const char* pin;
    const char* adbus;
    const char* header;
    const char* way;
  } expected[] = {
      {"SCK", "AD0", "0", "3", "out"}, {"MOSI", "AD1", "1", "4", "out"},
      {"MISO", "AD2", "2", "1", "in"}, {"RESET", "AD4", "4", "5", "out"},
      {"GND", "GND", "-", "6", "- "},  {"VCC", "-", "-", "2", "not connected to the adapter"},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.signal);
    const Row* r = find(table, e.signal);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->pins, e.pin);
    EXPECT_EQ(r->bit, e.adbus);
    EXPECT_EQ(r->header, e.header);
    EXPECT_NE(r->rest.find(e.way), std::string::npos) << r->rest;
  }
  EXPECT_NE(std::string(kestoCablePinoutText("ftdi")).find("not 5 V tolerant"), std::string::npos);
  EXPECT_NE(std::string(kestoCablePinoutText("ftdi")).find("10 kOhm resistor from SCK to ground"),
            std::string::npos);
}

// Every kind of cable the library knows has its pinout, the parallel port's the same
// text as kestoPinoutText; a name that is no kind has none.
TEST(Pinout, EveryCableKindHasItsPinout) {
  KestoCableKind kind{};
  kind.size = sizeof kind;
  int kinds = 0;
  for (int i = 0; kestoCableKind(i, &kind) != 0; ++i) {
    SCOPED_TRACE(kind.name);
    ++kinds;
    const char* text = kestoCablePinoutText(kind.name);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text, kestoCablePinoutText(kind.name));  // one static text
    EXPECT_NE(std::string(text).find("SCK"), std::string::npos);
  }
  EXPECT_GE(kinds, 2);
  EXPECT_EQ(kestoCablePinoutText("lpt"), kestoPinoutText());
  for (const char* name : {"", "usb", "ftdi:0403:6010", "LPT"}) {
    EXPECT_EQ(kestoCablePinoutText(name), nullptr) << name;
  }
  EXPECT_EQ(kestoCablePinoutText(nullptr), nullptr);
}

}  // namespace
}  // namespace kesto::test
