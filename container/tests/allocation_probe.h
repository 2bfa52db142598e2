#pragma once
// Watches the largest single allocation made through operator new while armed.
#include <cstddef>

namespace risk::test {

class AllocationProbe {
 public:
  AllocationProbe();   // arms the probe and forgets earlier allocations
  ~AllocationProbe();  // disarms it
  AllocationProbe(const AllocationProbe&) = delete;
  AllocationProbe& operator=(const AllocationProbe&) = delete;

  size_t largest() const;
};

}  // namespace risk::test
