// Makes the image module run out of memory on purpose.
#pragma once

namespace kesto::test {

// While it lives, the image module gets `allowed` more allocations, then none.
class AllocationLimit {
 public:
  explicit AllocationLimit(int allowed);
  ~AllocationLimit();
  AllocationLimit(const AllocationLimit&) = delete;
  AllocationLimit& operator=(const AllocationLimit&) = delete;
};

}  // namespace kesto::test
