// The virtual FTDI adapters: one FT232H (0403:6014) for each state file that
// KESTO_VIRTUAL_TARGET names, with the serial numbers VIRT1, VIRT2, ... in their order,
// each an MPSSE engine (vtarget/mpsse_adapter.h) in front of that board's device, with
// the board's KESTO_VIRTUAL_OPTIONS. An adapter reaches the device the virtual port
// holds open for the same state file, or opens it itself, held across processes as the
// port is. Each USB transfer takes its share of the usb-round-trip option; usb-transfer
// bounds a transfer's bytes, usb-unplug pulls the adapter after that many transfers and
// usb-held leaves it claimed by another process's driver; usb-no-pull-downs leaves SCK
// and MOSI floating high when the engine lets them go.
#pragma once

#include <cstdint>
#include <string>

#include "portkit/ftdi_calls.h"
#include "vtarget/mpsse_adapter.h"

namespace kesto::portkit {

constexpr int kVirtualFtdiVendor = 0x0403;
constexpr int kVirtualFtdiProduct = 0x6014;
constexpr const char* kVirtualFtdiSerialPrefix = "VIRT";

const FtdiCalls& virtualFtdiCalls();

// What an open adapter has carried: USB transfers each way, and its engine's figures.
struct VirtualFtdiFigures {
  uint64_t outTransfers = 0;
  uint64_t inTransfers = 0;
  // Opened to give the adapter back to the kernel's serial driver at the close.
  bool driverGivenBack = false;
  vtarget::MpsseFigures engine;
};
// The figures of the adapter with this serial since it was opened, or last closed;
// false when it was never opened in this process.
bool virtualFtdiFigures(const std::string& serial, VirtualFtdiFigures& figures);

}  // namespace kesto::portkit
