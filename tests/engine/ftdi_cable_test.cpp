// FTDI cable texts: what each names, and why a bad one is refused.
#include "kesto/engine/ftdi_cable.h"

#include <gtest/gtest.h>

#include <string>

namespace kesto::engine {
namespace {

TEST(FtdiCableTest, NamesTheAdapterItsInterfaceAndItsPins) {
  const struct {
    const char* rest;
    int vendor;
    int product;
    const char* serial;
    char interface;
    uint8_t sck, mosi, miso, reset;
  } cases[] = {
      {"", 0x0403, 0x6014, "", 'A', 0, 1, 2, 4},
      {":0403:6010", 0x0403, 0x6010, "", 'A', 0, 1, 2, 4},
      {":0x0403:0x6011:interface=B", 0x0403, 0x6011, "", 'B', 0, 1, 2, 4},
      {":serial=FT5AVX6B", 0x0403, 0x6014, "FT5AVX6B", 'A', 0, 1, 2, 4},
      {":serial=VIRT2:RESET=7", 0x0403, 0x6014, "VIRT2", 'A', 0, 1, 2, 7},
      {":1234:abcd:sck=AD0,MOSI=1,miso=ad2,RESET=AD3", 0x1234, 0xABCD, "", 'A', 0, 1, 2, 3},
  };
  for (const auto& c : cases) {
    FtdiCable cable;
    std::string error;
    ASSERT_TRUE(parseFtdiCable(c.rest, cable, error)) << c.rest << ": " << error;
    EXPECT_EQ(cable.vendor, c.vendor) << c.rest;
    EXPECT_EQ(cable.product, c.product) << c.rest;
    EXPECT_EQ(cable.serial, c.serial) << c.rest;
    EXPECT_EQ(cable.interface, c.interface) << c.rest;
    EXPECT_EQ(cable.sckPin, c.sck) << c.rest;
    EXPECT_EQ(cable.mosiPin, c.mosi) << c.rest;
    EXPECT_EQ(cable.misoPin, c.miso) << c.rest;
    EXPECT_EQ(cable.resetPin, c.reset) << c.rest;
  }
}

TEST(FtdiCableTest, RefusesWhatNamesNoAdapter) {
  const std::string form =
      "ftdi cable: the form is ftdi[:VID:PID][:serial=S][:interface=A|B|C|D]"
      "[:SCK=N,MOSI=N,MISO=N,RESET=N]";
  const struct {
    const char* rest;
    std::string error;
  } cases[] = {
      {":0403", form},
      {":0403:6014:0403:6010", form},
      {":04031:6014", form},
      {":", form},
      {":serial=", "ftdi cable: serial= names no serial number"},
      {":serial=A:serial=B", form},
      {":interface=E", "ftdi cable: the interface is A, B, C or D, not \"E\""},
      {":SCK=8", "ftdi cable: \"SCK=8\" is not ROLE=PIN (SCK, MOSI, MISO, RESET, each an "
                 "ADBUS pin 0 to 7)"},
      {":CLK=1", "ftdi cable: \"CLK=1\" is not ROLE=PIN (SCK, MOSI, MISO, RESET, each an "
                 "ADBUS pin 0 to 7)"},
      {":SCK=1,sck=2", "ftdi cable: SCK is given twice"},
      {":RESET=0", "ftdi cable: AD0 is named for both SCK and RESET"},
  };
  for (const auto& c : cases) {
    FtdiCable cable;
    std::string error;
    EXPECT_FALSE(parseFtdiCable(c.rest, cable, error)) << c.rest;
    EXPECT_EQ(error, c.error) << c.rest;
  }
}

}  // namespace
}  // namespace kesto::engine
