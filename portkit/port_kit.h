// The port-I/O kit: opens the parallel-port driver, lists the ports (LPT1..LPT3)
// with their base addresses, and reads and writes port bytes one request at a time.
// Its state is created once, when the library loads, and lives with the process.
// Every operation may be called from any thread; the registers of an open driver
// stay valid until closeDriver, which must not run while a port is in use.
#pragma once

#include <cstdint>
#include <string>

#include "portkit/driver.h"

namespace kesto::portkit {

constexpr int kMaxPorts = 3;

// Ready for the other operations: driver closed, port count 0.
void createState();
// True while the kit holds the driver open.
bool driverOpen();
// Opens the driver (backend chosen here: virtual, ppdev or direct) and claims every
// port it lists, exclusively. True when the driver is open afterwards; LPT1 is then
// the current port. With no parallel port at all it opens with a count of 0.
bool openDriver();
// Releases the ports and closes the driver.
void closeDriver();
// One byte through the driver; an address outside the claimed ports' registers reads
// 0xFF and is never written.
uint8_t readPortByte(uint16_t address);
void writePortByte(uint16_t address, uint8_t value);
// Ports found when the driver was last opened; 0 before and after a failed opening.
int parPortCount();
// Port n (from 1) becomes current when the driver is open and n is within the count.
void selectParPort(int n);
// Base address of the current port; 0 when none.
uint16_t currentBaseAddress();
// selectParPort(n), then currentBaseAddress(), with no other thread's selection
// between them.
uint16_t selectAndGetBaseAddress(int n);
// Base address of claimed port n (1 = LPT1) as the driver was last opened; 0 when no
// port was claimed as n. No port becomes the current one.
uint16_t claimedPortBase(int n);

// What the kit knows of one port.
struct PortInfo {
  int lpt = 0;  // LPTn; 0 for a port that was left out
  Access access = Access::kNone;
  uint16_t base = 0;   // 0 when the kernel gives none usable
  int parport = -1;    // N of the kernel's parportN; -1 for a virtual port
  std::string holder;  // "this process" for a claimed port; who holds one left out, if known
  std::string reason;  // why a port was left out
};
// Port n from 1: the claimed ports as LPT1 onwards, then the ones the kernel lists that
// were left out, as found when the driver was last opened. False past the last.
bool portInfo(int n, PortInfo& info);

}  // namespace kesto::portkit
