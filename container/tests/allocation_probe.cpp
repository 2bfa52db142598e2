#include "container/tests/allocation_probe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> armed{false};
std::atomic<size_t> largestSeen{0};

void* allocate(size_t size) {
  if (armed.load(std::memory_order_relaxed)) {
    size_t seen = largestSeen.load(std::memory_order_relaxed);
    while (size > seen && !largestSeen.compare_exchange_weak(seen, size)) {
    }
  }
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace risk::test {

AllocationProbe::AllocationProbe() {
  largestSeen = 0;
  armed = true;
}

AllocationProbe::~AllocationProbe() { armed = false; }

size_t AllocationProbe::largest() const { return largestSeen.load(); }

}  // namespace risk::test
