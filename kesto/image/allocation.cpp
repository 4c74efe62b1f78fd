#include "kesto/image/allocation.h"

#include <atomic>
#include <cstdlib>

namespace kesto::image {
namespace {

const Allocator standard{std::malloc, std::calloc};
std::atomic<const Allocator*> current{&standard};

}  // namespace

const Allocator* installAllocator(const Allocator* allocator) {
  return current.exchange(allocator != nullptr ? allocator : &standard);
}

void* allocate(size_t size) {
  return current.load()->allocate(size);
}

void* allocateZeroed(size_t count, size_t size) {
  return current.load()->allocateZeroed(count, size);
}

}  // namespace kesto::image
