// The virtual FTDI adapters behind libftdi1's calls: one per state file with its serial,
// the MPSSE engine in front of that board's device, the USB round trip, and the faults
// a real adapter has (held by another driver, pulled out, a stream it does not take).
#include "portkit/virtual_ftdi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/temp_root.h"
#include "vtarget/target.h"

namespace kesto::portkit {
namespace {

using Bytes = std::vector<unsigned char>;

class VirtualFtdiTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("KESTO_VIRTUAL_TARGET", (first + ":" + second).c_str(), 1);
    unsetenv("KESTO_VIRTUAL_OPTIONS");
    std::string error;
    calls = ftdiCalls(error);
    ASSERT_NE(calls, nullptr) << error;
    ftdi = calls->newContext();
    ASSERT_NE(ftdi, nullptr);
  }
  void TearDown() override {
    calls->close(ftdi);
    calls->freeContext(ftdi);
    unsetenv("KESTO_VIRTUAL_TARGET");
    unsetenv("KESTO_VIRTUAL_OPTIONS");
  }

  // The serials listed for a vendor and product, in their order.
  std::vector<std::string> serials(int vendor, int product) {
    ftdi_device_list* list = nullptr;
    const int count = calls->findAll(ftdi, &list, vendor, product);
    std::vector<std::string> found;
    for (ftdi_device_list* node = list; node != nullptr; node = node->next) {
      char serial[32];
      char description[64];
      EXPECT_EQ(calls->strings(ftdi, node->dev, nullptr, 0, description, sizeof description,
                               serial, sizeof serial),
                0);
      EXPECT_STREQ(description, "Virtual FT232H");
      found.push_back(serial);
    }
    EXPECT_EQ(count, static_cast<int>(found.size()));
    calls->freeList(&list);
    return found;
  }

  // Opens the adapter at index in MPSSE mode with SCK, MOSI and RESET as outputs.
  int openAt(size_t index) {
    ftdi_device_list* list = nullptr;
    calls->findAll(ftdi, &list, kVirtualFtdiVendor, kVirtualFtdiProduct);
    ftdi_device_list* node = list;
    for (size_t i = 0; i < index && node != nullptr; ++i) node = node->next;
    const int opened = node != nullptr ? calls->openDevice(ftdi, node->dev) : -99;
    calls->freeList(&list);
    if (opened != 0) return opened;
    return calls->setBitmode(ftdi, 0x13, 0x02);
  }

  int send(const Bytes& bytes) {
    return calls->write(ftdi, bytes.data(), static_cast<int>(bytes.size()));
  }

  // Reads until count bytes came, or a read failed, or nothing came for a while.
  Bytes receive(size_t count) {
    Bytes in;
    for (int idle = 0; in.size() < count && idle < 100;) {
      unsigned char buffer[64];
      const int n = calls->read(ftdi, buffer, static_cast<int>(sizeof buffer));
      if (n < 0) break;
      idle = n == 0 ? idle + 1 : 0;
      in.insert(in.end(), buffer, buffer + n);
    }
    return in;
  }

  // The enable after a reset pulse, at 300 kHz; the echo byte of the answer.
  int enableEcho() {
    const Bytes reset = {0x8A, 0x86, 99, 0, 0x80, 0x00, 0x13};
    if (send(reset) < 0) return -1;
    const uint64_t until = platform::monotonicNs() + 300'000;
    while (platform::monotonicNs() < until) {
    }
    if (send({0x80, 0x10, 0x13, 0x31, 3, 0, 0xAC, 0x53, 0x00, 0x00, 0x87}) < 0) return -1;
    const Bytes in = receive(4);
    return in.size() == 4 ? in[2] : -1;
  }

  test::TempRoot root;
  std::string first = root.file("one.state");
  std::string second = root.file("two.state");
  const FtdiCalls* calls = nullptr;
  ftdi_context* ftdi = nullptr;
};

TEST_F(VirtualFtdiTest, EachStateFileIsAnAdapterWithItsSerial) {
  EXPECT_EQ(serials(0x0403, 0x6014), (std::vector<std::string>{"VIRT1", "VIRT2"}));
  EXPECT_EQ(serials(0, 0), (std::vector<std::string>{"VIRT1", "VIRT2"}));
  EXPECT_TRUE(serials(0x0403, 0x6010).empty());
}

TEST_F(VirtualFtdiTest, TheSecondAdapterReachesTheSecondBoard) {
  setenv("KESTO_VIRTUAL_OPTIONS", "1:absent", 1);
  ASSERT_EQ(openAt(1), 0) << calls->errorText(ftdi);
  EXPECT_EQ(enableEcho(), 0x53);
  VirtualFtdiFigures figures;
  ASSERT_TRUE(virtualFtdiFigures("VIRT2", figures));
  EXPECT_EQ(figures.outTransfers, 2u);
  EXPECT_GE(figures.inTransfers, 1u);
  ASSERT_EQ(calls->close(ftdi), 0);
  EXPECT_EQ(openAt(0), 0);
  EXPECT_EQ(enableEcho(), 0xFF) << "the first board is absent";
}

TEST_F(VirtualFtdiTest, ATransferTakesTheRoundTripAndCarriesAtMostItsBytes) {
  setenv("KESTO_VIRTUAL_OPTIONS", "usb-round-trip=2000000,usb-transfer=64", 1);
  ASSERT_EQ(openAt(0), 0) << calls->errorText(ftdi);
  const Bytes probes(100, 0xAA);
  const uint64_t start = platform::monotonicNs();
  ASSERT_EQ(send(probes), 100);
  EXPECT_GE(platform::monotonicNs() - start, 2'000'000u) << "two transfers, half a trip each";
  const Bytes in = receive(200);
  EXPECT_EQ(in.size(), 200u);
  VirtualFtdiFigures figures;
  ASSERT_TRUE(virtualFtdiFigures("VIRT1", figures));
  EXPECT_EQ(figures.outTransfers, 2u) << "100 bytes in two";
  EXPECT_EQ(figures.inTransfers, 4u) << "64 bytes a read";
}

TEST_F(VirtualFtdiTest, AHeldAdapterIsNotOpened) {
  setenv("KESTO_VIRTUAL_OPTIONS", "usb-held", 1);
  EXPECT_EQ(openAt(0), -5);
  EXPECT_NE(std::string(calls->errorText(ftdi)).find("unable to claim"), std::string::npos);
}

TEST_F(VirtualFtdiTest, AnAdapterPulledOutFailsEveryTransferAfter) {
  setenv("KESTO_VIRTUAL_OPTIONS", "usb-unplug=3", 1);
  ASSERT_EQ(openAt(0), 0);
  EXPECT_EQ(send({0x87}), 1);
  EXPECT_EQ(send({0x87}), 1);
  EXPECT_EQ(send({0x87}), -666);
  EXPECT_STREQ(calls->errorText(ftdi), "USB device unavailable");
  unsigned char byte = 0;
  EXPECT_EQ(calls->read(ftdi, &byte, 1), -666);
}

TEST_F(VirtualFtdiTest, AStreamTheEngineDoesNotTakeFailsLoudly) {
  ASSERT_EQ(openAt(0), 0);
  test::StderrCapture captured;
  EXPECT_EQ(send({0x9F}), -1);
  EXPECT_NE(captured.text().find("virtual FTDI adapter VIRT1: unknown MPSSE command 0x9F"),
            std::string::npos)
      << captured.text();
}

TEST_F(VirtualFtdiTest, AnotherInterfaceThanAIsRefused) {
  ASSERT_EQ(calls->setInterface(ftdi, INTERFACE_B), 0);
  EXPECT_EQ(openAt(0), -5);
  EXPECT_NE(std::string(calls->errorText(ftdi)).find("interface A only"), std::string::npos);
}

}  // namespace
}  // namespace kesto::portkit
