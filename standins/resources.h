// Binary resources carried inside the library, looked up as a module's resources are.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kesto::standins {

struct ResourceEntry {
  const char* type;  // "BLOB", "BITMAP"
  int id;
  const unsigned char* data;
  uint32_t size;
};

struct ResourceModule {
  const ResourceEntry* entries;
  size_t count;
};

// The entry of that type and id, or null.
const ResourceEntry* findResource(const ResourceModule& module, int id, const char* type);
// Its size in bytes; 0 for null.
uint32_t sizeofResource(const ResourceEntry* resource);
// Its bytes; null for null.
const unsigned char* loadResource(const ResourceEntry* resource);

}  // namespace kesto::standins
