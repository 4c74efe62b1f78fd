// Where the image module takes its heap memory from. Everything it hands out is
// released with free, so any replacement must return memory from malloc; tests
// install one that runs out on purpose.
#pragma once

#include <cstddef>

namespace kesto::image {

struct Allocator {
  void* (*allocate)(size_t size);
  void* (*allocateZeroed)(size_t count, size_t size);
};

// Installs an allocator (nullptr: malloc and calloc); returns the one it replaces.
const Allocator* installAllocator(const Allocator* allocator);

// Null when the memory cannot be obtained.
void* allocate(size_t size);
void* allocateZeroed(size_t count, size_t size);

}  // namespace kesto::image
