#include "hook/readable_memory.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "hook/mappings.h"
#include "platform/system.h"

namespace risk::hook {
namespace {

constexpr size_t kPagesPerCall = 64;

// Set once process_vm_readv has been refused: from then on the mapping list answers.
std::atomic<bool> kernelRefuses{false};

enum class Answer { Readable, Unreadable, CallRefused };

// One byte of every page of the ranges, 64 pages a call: a short count or EFAULT marks the first
// page that cannot be read.
Answer askKernel(const MemoryRange* ranges, size_t rangeCount) {
  const uintptr_t page = static_cast<uintptr_t>(platform::pageSize());
  const pid_t self = ::getpid();
  char sink[kPagesPerCall];
  iovec remote[kPagesPerCall];
  size_t count = 0;
  const auto ask = [&]() {
    iovec local{sink, count};
    const long got = ::syscall(SYS_process_vm_readv, self, &local, 1UL, remote, count, 0UL);
    const size_t asked = count;
    count = 0;
    if (got == static_cast<long>(asked)) return Answer::Readable;
    if (got < 0 && (errno == ENOSYS || errno == EPERM)) return Answer::CallRefused;
    return Answer::Unreadable;
  };
  for (size_t r = 0; r < rangeCount; ++r) {
    const uintptr_t end = ranges[r].start + ranges[r].size;
    for (uintptr_t cursor = ranges[r].start; cursor < end;) {
      remote[count++] = {reinterpret_cast<void*>(cursor), 1};
      const uintptr_t next = (cursor & ~(page - 1)) + page;
      cursor = next > cursor ? next : end;  // the last page of the address space
      if (count == kPagesPerCall) {
        if (const Answer answer = ask(); answer != Answer::Readable) return answer;
      }
    }
  }
  return count == 0 ? Answer::Readable : ask();
}

// Ranges sorted by their start, covered in one walk over the mapping list (which comes in
// address order): `cursor` is how far readable mappings have covered the range at `next`
// without a gap.
struct Coverage {
  const MemoryRange* ranges;
  size_t count;
  size_t next;
  uintptr_t cursor;
  bool gap;
};

bool extendCoverage(const Mapping& mapping, void* context) {
  auto& c = *static_cast<Coverage*>(context);
  while (c.next < c.count) {
    const MemoryRange& range = c.ranges[c.next];
    const uintptr_t end = range.start + range.size;
    if (range.size == 0 || end <= c.cursor) {  // empty, or covered with the one before
      ++c.next;
      continue;
    }
    const uintptr_t from = c.cursor > range.start ? c.cursor : range.start;
    if (mapping.end <= from) return true;  // the mapping lies before it
    if (mapping.start > from || (mapping.protection & PROT_READ) == 0) {
      c.gap = true;
      return false;
    }
    c.cursor = mapping.end;
    if (c.cursor < end) return true;  // the rest lies in the next mappings
    ++c.next;
  }
  return false;
}

bool sortedByStart(const MemoryRange* ranges, size_t count) {
  for (size_t i = 1; i < count; ++i) {
    if (ranges[i].start < ranges[i - 1].start) return false;
  }
  return true;
}

}  // namespace

// One read of the list for ranges in address order (what a page question asks), one per range
// otherwise.
bool areReadableByMappings(const MemoryRange* ranges, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (ranges[i].start > UINTPTR_MAX - ranges[i].size) return false;
  }
  if (!sortedByStart(ranges, count)) {
    for (size_t i = 0; i < count; ++i) {
      if (!areReadableByMappings(&ranges[i], 1)) return false;
    }
    return true;
  }
  Coverage coverage{ranges, count, 0, 0, false};
  return forEachMapping(&extendCoverage, &coverage) && !coverage.gap && coverage.next == count;
}

bool areReadable(const MemoryRange* ranges, size_t count) {
  size_t asked = 0;
  for (size_t i = 0; i < count; ++i) {
    if (ranges[i].size == 0) continue;
    if (ranges[i].start > UINTPTR_MAX - ranges[i].size) return false;
    ++asked;
  }
  if (asked == 0) return true;
  if (!kernelRefuses.load(std::memory_order_relaxed)) {
    const int savedErrno = errno;
    const Answer answer = askKernel(ranges, count);
    errno = savedErrno;
    if (answer != Answer::CallRefused) return answer == Answer::Readable;
    kernelRefuses.store(true, std::memory_order_relaxed);
  }
  return areReadableByMappings(ranges, count);
}

bool isReadable(const void* address, size_t size) {
  const MemoryRange range{reinterpret_cast<uintptr_t>(address), size};
  return areReadable(&range, 1);
}

}  // namespace risk::hook
