/*
 * Decides from the inverted lock bits whether a page may be written.
 */
#include "vtarget/lock_bits.h"

#include "vtarget/device_facts.h"

namespace kesto::vtarget {

bool pageWriteProtected(uint8_t wireBits, size_t page) {
  const uint8_t flags = lockFlags(wireBits);
  if ((flags & 0x10) != 0 && page == 0) return true;
  const unsigned k = (flags >> 1) & 0x07;
  if (k == 0) return false;
  if (k == 7) return true;
  // k = 1 gives 512 bytes, so pages 252 to 255 are protected.
  const size_t protectedBytes = size_t{256} << k;
  return page * kPageSize >= kFlashSize - protectedBytes;
}

}  // namespace kesto::vtarget
