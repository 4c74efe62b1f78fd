// How an attempt to claim a port for this process ended.
#pragma once

namespace kesto::portkit {

enum class Claim {
  kClaimed,      // the port is this process's until released
  kHeld,         // someone else holds the port: it must not be touched another way
  kUnavailable,  // this way of access is not open to the process
};

}  // namespace kesto::portkit
