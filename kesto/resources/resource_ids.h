// The library's own resources.
#pragma once

#include "standins/resources.h"

namespace kesto::resources {

constexpr int IDR_BLOB_DRIVER_SYS = 1002;  // the port kit's driver, NT family
constexpr int IDR_BLOB_DRIVER_VXD = 1003;  // the port kit's driver, Windows 95 family
constexpr int IDB_BITMAP_PICTURE = 1007;   // the dialog's picture, a 256-colour BMP
constexpr const char* kBlobType = "BLOB";
constexpr const char* kBitmapType = "BITMAP";

// Every resource carried by the library.
const standins::ResourceModule& module();

}  // namespace kesto::resources
