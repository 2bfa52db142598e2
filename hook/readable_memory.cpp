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

// One byte of every page in [start, end), 64 pages a call: a short count or EFAULT marks the
// first page that cannot be read.
Answer askKernel(uintptr_t start, uintptr_t end) {
  const uintptr_t page = static_cast<uintptr_t>(platform::pageSize());
  char sink[kPagesPerCall];
  iovec remote[kPagesPerCall];
  uintptr_t cursor = start;
  while (cursor < end) {
    size_t count = 0;
    while (count < kPagesPerCall && cursor < end) {
      remote[count++] = {reinterpret_cast<void*>(cursor), 1};
      const uintptr_t next = (cursor & ~(page - 1)) + page;
      cursor = next > cursor ? next : end;  // the last page of the address space
    }
    iovec local{sink, count};
    const long got = ::syscall(SYS_process_vm_readv, ::getpid(), &local, 1UL, remote, count, 0UL);
    if (got == static_cast<long>(count)) continue;
    if (got < 0 && (errno == ENOSYS || errno == EPERM)) return Answer::CallRefused;
    return Answer::Unreadable;
  }
  return Answer::Readable;
}

struct Coverage {
  uintptr_t cursor;
  uintptr_t end;
  bool gap;
};

bool extendCoverage(const Mapping& mapping, void* context) {
  auto& coverage = *static_cast<Coverage*>(context);
  if (mapping.end <= coverage.cursor) return true;
  if (mapping.start > coverage.cursor || (mapping.protection & PROT_READ) == 0) {
    coverage.gap = true;
    return false;
  }
  coverage.cursor = mapping.end;
  return coverage.cursor < coverage.end;
}

}  // namespace

bool isReadableByMappings(uintptr_t start, size_t size) {
  if (size == 0) return true;
  if (start > UINTPTR_MAX - size) return false;
  Coverage coverage{start, start + size, false};
  return forEachMapping(&extendCoverage, &coverage) && !coverage.gap &&
         coverage.cursor >= coverage.end;
}

bool isReadable(const void* address, size_t size) {
  const auto start = reinterpret_cast<uintptr_t>(address);
  if (size == 0) return true;
  if (start > UINTPTR_MAX - size) return false;
  if (!kernelRefuses.load(std::memory_order_relaxed)) {
    const int savedErrno = errno;
    const Answer answer = askKernel(start, start + size);
    errno = savedErrno;
    if (answer != Answer::CallRefused) return answer == Answer::Readable;
    kernelRefuses.store(true, std::memory_order_relaxed);
  }
  return isReadableByMappings(start, size);
}

}  // namespace risk::hook
