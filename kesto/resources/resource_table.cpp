#include <cstdint>

#include "kesto/resources/resource_ids.h"

namespace kesto::resources {

extern const unsigned char driverNt[];
extern const uint32_t driverNtSize;
extern const unsigned char driver95[];
extern const uint32_t driver95Size;
extern const unsigned char picture[];
extern const uint32_t pictureSize;

const standins::ResourceModule& module() {
  static const standins::ResourceEntry entries[] = {
      {kBlobType, IDR_BLOB_DRIVER_SYS, driverNt, driverNtSize},
      {kBlobType, IDR_BLOB_DRIVER_VXD, driver95, driver95Size},
      {kBitmapType, IDB_BITMAP_PICTURE, picture, pictureSize},
  };
  static const standins::ResourceModule table{entries, sizeof entries / sizeof entries[0]};
  return table;
}

}  // namespace kesto::resources
