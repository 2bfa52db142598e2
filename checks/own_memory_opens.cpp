#include "checks/own_memory_opens.h"

#include <fcntl.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "checks/check_time.h"
#include "hook/import_replacement.h"
#include "platform/log.h"
#include "platform/syscall.h"

namespace risk {
namespace {

std::atomic<bool> announced{false};
pid_t ownPid = 0;

// The credits and when the newest was announced; a lock-free pair would need 128-bit atomics.
std::atomic<uint32_t> credits{0};
std::atomic<int64_t> newestCreditMs{0};
std::atomic<uint64_t> announcements{0};

bool announce(const char* path) {
  if (path == nullptr || std::strncmp(path, "/proc/", 6) != 0 || !namesOwnMemoryFile(path, ownPid)) return false;
  newestCreditMs.store(monotonicMs(), std::memory_order_relaxed);
  credits.fetch_add(1, std::memory_order_release);
  announcements.fetch_add(1, std::memory_order_relaxed);
  return true;
}

// An open that failed gives no event: its credit goes back.
void withdraw() {
  uint32_t held = credits.load(std::memory_order_relaxed);
  while (held > 0 && !credits.compare_exchange_weak(held, held - 1, std::memory_order_acq_rel)) {
  }
}

// As the C library decides whether a mode was passed.
[[maybe_unused]] mode_t modeOf(int flags, va_list& arguments) {
  const bool passed = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  return passed ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

// An open that is not announced is forwarded by a jump, so the function replaced sees the return
// address it would have seen. ThreadSanitizer judges by it whether it tracks the descriptor: it
// leaves the runtime's own libraries' calls alone, so an open of theirs forwarded by a call from
// here was tracked while their close was not, and the number's next holder raced with that open.
// A variadic function is never left by a jump, so there the mode is a named parameter: x86-64
// and arm64 pass it in the same register either way, and a call without it leaves a value that
// goes unused, as in the C library.
#if defined(__SANITIZE_THREAD__) && !defined(__clang__)
#define RISK_FORWARDS_BY_JUMP __attribute__((no_sanitize("thread"), optimize("optimize-sibling-calls")))
#define RISK_MODE_PARAMETER mode_t mode
#define RISK_READ_MODE(flags)
#else
#define RISK_FORWARDS_BY_JUMP
#define RISK_MODE_PARAMETER ...
#define RISK_READ_MODE(flags)          \
  va_list arguments;                   \
  va_start(arguments, flags);          \
  const mode_t mode = modeOf(flags, arguments); \
  va_end(arguments);
#endif

// Each replacement reaches the function it replaced; the errno of the open is left as it set it.
#define RISK_OPEN_REPLACEMENT(name)                                                           \
  RISK_FORWARDS_BY_JUMP int name##Announced(const char* path, int flags, RISK_MODE_PARAMETER) { \
    RISK_READ_MODE(flags)                                                                     \
    const auto original = hook::previous(&name##Announced, __builtin_return_address(0));      \
    if (!announce(path)) return original(path, flags, mode);                                  \
    const int fd = original(path, flags, mode);                                               \
    if (fd < 0) withdraw();                                                                   \
    return fd;                                                                                \
  }

#define RISK_OPENAT_REPLACEMENT(name)                                                                        \
  RISK_FORWARDS_BY_JUMP int name##Announced(int directory, const char* path, int flags, RISK_MODE_PARAMETER) { \
    RISK_READ_MODE(flags)                                                                                    \
    const auto original = hook::previous(&name##Announced, __builtin_return_address(0));                     \
    if (!announce(path)) return original(directory, path, flags, mode);                                      \
    const int fd = original(directory, path, flags, mode);                                                   \
    if (fd < 0) withdraw();                                                                                  \
    return fd;                                                                                               \
  }

RISK_OPEN_REPLACEMENT(open)
RISK_OPEN_REPLACEMENT(open64)
RISK_OPENAT_REPLACEMENT(openat)
RISK_OPENAT_REPLACEMENT(openat64)

// The fortified forms take no mode.
RISK_FORWARDS_BY_JUMP int fortifiedOpenAnnounced(const char* path, int flags) {
  const auto original = hook::previous(&fortifiedOpenAnnounced, __builtin_return_address(0));
  if (!announce(path)) return original(path, flags);
  const int fd = original(path, flags);
  if (fd < 0) withdraw();
  return fd;
}

RISK_FORWARDS_BY_JUMP int fortifiedOpenatAnnounced(int directory, const char* path, int flags) {
  const auto original = hook::previous(&fortifiedOpenatAnnounced, __builtin_return_address(0));
  if (!announce(path)) return original(directory, path, flags);
  const int fd = original(directory, path, flags);
  if (fd < 0) withdraw();
  return fd;
}

// The C library's stream opens call its open internally, out of the replacements' reach.
#define RISK_FOPEN_REPLACEMENT(name)                                                     \
  RISK_FORWARDS_BY_JUMP FILE* name##Announced(const char* path, const char* mode) {      \
    const auto original = hook::previous(&name##Announced, __builtin_return_address(0)); \
    if (!announce(path)) return original(path, mode);                                    \
    FILE* file = original(path, mode);                                                   \
    if (file == nullptr) withdraw();                                                     \
    return file;                                                                         \
  }

RISK_FOPEN_REPLACEMENT(fopen)
RISK_FOPEN_REPLACEMENT(fopen64)

// A sanitizer's runtime opens files from inside its own locks (its symbolizer, while it reports);
// the replacements, built with its instrumentation, would enter it again there and wait for good.
bool isSanitizerRuntime(const char* path, void*) {
  const char* slash = std::strrchr(path, '/');
  const char* name = slash != nullptr ? slash + 1 : path;
  for (const char* runtime : {"libtsan.so", "libasan.so", "libubsan.so", "liblsan.so"}) {
    if (std::strncmp(name, runtime, std::strlen(runtime)) == 0) return true;
  }
  return false;
}

bool allDigits(const char* begin, const char* end) {
  if (begin == end) return false;
  for (const char* c = begin; c < end; ++c) {
    if (*c < '0' || *c > '9') return false;
  }
  return true;
}

// Consumes "NAME/" at the start of `path`; the rest, or null.
const char* after(const char* path, const char* name) {
  const size_t length = std::strlen(name);
  return std::strncmp(path, name, length) == 0 && path[length] == '/' ? path + length + 1 : nullptr;
}

}  // namespace

bool namesOwnMemoryFile(const char* path, pid_t pid) {
  const char* rest = after(path, "/proc");
  if (rest == nullptr) return false;
  char process[16];
  const int length = std::snprintf(process, sizeof process, "%d", static_cast<int>(pid));
  const char* file = after(rest, "self");
  if (file == nullptr) file = after(rest, "thread-self");
  if (file == nullptr && length > 0) file = after(rest, process);
  if (file == nullptr) return false;
  if (const char* task = after(file, "task")) {
    const char* slash = std::strchr(task, '/');
    if (slash == nullptr || !allDigits(task, slash)) return false;
    file = slash + 1;
  }
  return std::strcmp(file, "mem") == 0 || std::strcmp(file, "pagemap") == 0;
}

bool announceOwnMemoryOpens() {
  static std::once_flag once;
  std::call_once(once, [] {
    ownPid = sys::getpid();
    const hook::ImportReplacement replacements[] = {
        {"open", reinterpret_cast<void*>(&openAnnounced)},
        {"open64", reinterpret_cast<void*>(&open64Announced)},
        {"openat", reinterpret_cast<void*>(&openatAnnounced)},
        {"openat64", reinterpret_cast<void*>(&openat64Announced)},
        {"__open_2", reinterpret_cast<void*>(&fortifiedOpenAnnounced)},
        {"__openat_2", reinterpret_cast<void*>(&fortifiedOpenatAnnounced)},
        {"fopen", reinterpret_cast<void*>(&fopenAnnounced)},
        {"fopen64", reinterpret_cast<void*>(&fopen64Announced)},
    };
    constexpr size_t kCount = sizeof replacements / sizeof replacements[0];
    hook::Status statuses[kCount];
    // One pass over the libraries for all of them.
    hook::replaceImports(replacements, kCount, statuses, &isSanitizerRuntime);
    bool any = false;
    for (size_t i = 0; i < kCount; ++i) {
      any = any || statuses[i] == hook::Status::Ok;
      if (statuses[i] != hook::Status::Ok && statuses[i] != hook::Status::Disabled) {
        LOGW("memory watch: %s not replaced (%d): this process's opens of it count as another's",
             replacements[i].symbol, static_cast<int>(statuses[i]));
      }
    }
    announced.store(any, std::memory_order_release);
  });
  return announced.load(std::memory_order_acquire);
}

bool ownMemoryOpensAnnounced() { return announced.load(std::memory_order_acquire); }

bool takeOwnOpen(int64_t staleBeforeMs) {
  if (newestCreditMs.load(std::memory_order_relaxed) < staleBeforeMs) credits.store(0, std::memory_order_relaxed);
  uint32_t held = credits.load(std::memory_order_acquire);
  while (held > 0) {
    if (credits.compare_exchange_weak(held, held - 1, std::memory_order_acq_rel)) return true;
  }
  return false;
}

uint64_t ownOpensAnnounced() { return announcements.load(std::memory_order_relaxed); }

}  // namespace risk
