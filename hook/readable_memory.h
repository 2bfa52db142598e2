#pragma once
// Whether memory can be read, found out without touching it. The JVM and the Android runtime own
// SIGSEGV, so the answer comes from the kernel instead of a signal handler: a process_vm_readv of
// one byte per page from this process, or, where that call is refused (seccomp, qemu-user), the
// mapping list.
#include <cstddef>
#include <cstdint>

namespace risk::hook {

// True when every byte of [address, address + size) can be read now.
bool isReadable(const void* address, size_t size);

struct MemoryRange {
  uintptr_t start;
  size_t size;
};

// True when every byte of every range can be read now: one question for all of them (empty
// ranges count as readable).
bool areReadable(const MemoryRange* ranges, size_t count);

// The same question answered from /proc/self/maps alone: the fallback. Ranges in address order
// take one read of the list.
bool areReadableByMappings(const MemoryRange* ranges, size_t count);

}  // namespace risk::hook
