// A port through the processor's port instructions (x86 Linux, ioperm: root or
// CAP_SYS_RAWIO). Nothing in the kernel keeps two such users apart, so each port is
// held through a lock file in /run/lock, named by its base address, that every
// process of this kit takes before touching the port.
#pragma once

#include <cstdint>
#include <string>

#include "portkit/claim.h"

namespace kesto::portkit {

// /run/lock/kesto-port-XXXX.lock, XXXX the base address in hex.
std::string directLockPath(uint16_t base);

// Gets the rights to the port's three registers, then its lock file. On kClaimed
// lockFd holds the locked file; otherwise why says what stood in the way.
Claim claimDirect(uint16_t base, int& lockFd, std::string& why);
// Gives up the rights and the lock.
void releaseDirect(uint16_t base, int lockFd);

}  // namespace kesto::portkit
