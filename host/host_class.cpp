/*
 * Holds the host class in an atomic slot, so threads can read it without a lock.
 */
#include "host/host_class.h"

#include <atomic>

namespace risk {
namespace {
std::atomic<jclass> hostClassSlot{nullptr};
}

jclass hostClass() { return hostClassSlot.load(std::memory_order_acquire); }
void setHostClass(jclass globalRef) { hostClassSlot.store(globalRef, std::memory_order_release); }

}  // namespace risk
