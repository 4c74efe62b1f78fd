#include "kesto/image/image_digest.h"

#include <string>
#include <string_view>

#include "platform/byte_codec.h"

namespace kesto::image {

ImageDigest digestOf(const Mem8051& image) {
  std::string held;
  for (const Mem8051Span* s = image.spans.next; s != nullptr; s = s->next) {
    held.append(reinterpret_cast<const char*>(image.data + s->first), s->last - s->first + 1);
  }
  return {static_cast<uint32_t>(held.size()), platform::crc32(held)};
}

}  // namespace kesto::image
