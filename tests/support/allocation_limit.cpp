#include "tests/support/allocation_limit.h"

#include <cstdlib>

#include "kesto/image/allocation.h"

namespace kesto::test {

namespace {

int allowance = 0;

void* limitedAllocate(size_t size) {
  return allowance-- > 0 ? std::malloc(size) : nullptr;
}
void* limitedAllocateZeroed(size_t count, size_t size) {
  return allowance-- > 0 ? std::calloc(count, size) : nullptr;
}
const image::Allocator limited{limitedAllocate, limitedAllocateZeroed};

}  // namespace

AllocationLimit::AllocationLimit(int allowed) {
  allowance = allowed;
  image::installAllocator(&limited);
}

AllocationLimit::~AllocationLimit() {
  image::installAllocator(nullptr);
}

}  // namespace kesto::test
