// Port byte access, port enumeration and addresses for any caller.
#include "kesto/kesto.h"
#include "kesto/library/library_state.h"
#include "portkit/port_kit.h"

static_assert(kesto::portkit::kMaxPorts == KESTO_MAX_PAR_PORTS,
              "the kit's ports are the library's");

extern "C" uint8_t kestoRead(uint16_t port) {
  if (!kesto::library::driverReady()) return 0;
  return kesto::portkit::readPortByte(port);
}

extern "C" void kestoWrite(uint16_t port, uint8_t value) {
  if (!kesto::library::driverReady()) return;
  kesto::portkit::writePortByte(port, value);
}

extern "C" int kestoGetNumParPorts(void) {
  const int count = kesto::portkit::parPortCount();
  return count >= 2 ? count : 1;
}

extern "C" uint16_t kestoGetParPortBaseAdr(int n) {
  // Only the low 16 bits count, as a signed number. There is no port below 1: such a
  // number names no port and gets 0, the address of an absent port.
  const int number = static_cast<int16_t>(n & 0xFFFF);
  if (number < 1) return 0;
  return kesto::portkit::selectAndGetBaseAddress(number);
}

extern "C" uint16_t kestoGetClaimedPortBase(int n) {
  return kesto::portkit::claimedPortBase(n);
}
