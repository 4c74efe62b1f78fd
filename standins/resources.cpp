#include "standins/resources.h"

#include <cstring>

namespace kesto::standins {

const ResourceEntry* findResource(const ResourceModule& module, int id, const char* type) {
  for (size_t i = 0; i < module.count; ++i) {
    const ResourceEntry& e = module.entries[i];
    if (e.id == id && std::strcmp(e.type, type) == 0) return &e;
  }
  return nullptr;
}

uint32_t sizeofResource(const ResourceEntry* resource) {
  return resource != nullptr ? resource->size : 0;
}

const unsigned char* loadResource(const ResourceEntry* resource) {
  return resource != nullptr ? resource->data : nullptr;
}

}  // namespace kesto::standins
