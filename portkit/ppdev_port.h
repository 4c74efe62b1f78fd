// A port through the kernel's ppdev driver, /dev/parportN: claimed exclusively, its
// registers read and written by ioctl.
#pragma once

#include <cstdint>
#include <string>

#include "portkit/claim.h"

namespace kesto::portkit {

// /dev/parportN, the device file of the kernel's parportN.
std::string ppdevPath(int number);

// Opens /dev/parportN and claims the port exclusively (PPEXCL, PPCLAIM). On kClaimed
// fd holds the device; otherwise why says what stood in the way.
Claim claimPpdev(int number, int& fd, std::string& why);
// PPRELEASE and close.
void releasePpdev(int fd);

// A register by its offset from the base; 0xFF when the driver cannot read it.
uint8_t ppdevIn(int fd, uint16_t offset);
// The status register is read-only and takes no writes.
void ppdevOut(int fd, uint16_t offset, uint8_t value);

}  // namespace kesto::portkit
