#include "platform/executable_machine.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>

#include "common/unique_fd.h"

namespace risk::platform {
namespace {

constexpr const char* kExecutablePath = "/proc/self/exe";
constexpr size_t kMachineOffset = 18;
constexpr size_t kElfHeaderBytes = 52;
constexpr int32_t kMachineX86 = 3;
constexpr int32_t kMachineX86_64 = 62;

#if defined(__aarch64__) || defined(__arm__)
constexpr bool kBuiltForArm = true;
#else
constexpr bool kBuiltForArm = false;
#endif

std::atomic<int32_t> machine{0};
std::atomic<bool> pretended{false};

}  // namespace

int32_t elfMachine(const unsigned char* header, size_t size) {
  if (size < kMachineOffset + 2) return 0;
  return header[kMachineOffset] | (header[kMachineOffset + 1] << 8);
}

int32_t executableMachine() { return machine.load(std::memory_order_relaxed); }

void recordExecutableMachine(int32_t value) { machine.store(value, std::memory_order_relaxed); }

bool runsTranslated() {
  const int32_t value = executableMachine();
  return (kBuiltForArm && (value == kMachineX86 || value == kMachineX86_64)) ||
         pretended.load(std::memory_order_relaxed);
}

void pretendTranslatedForTesting() { pretended.store(true, std::memory_order_relaxed); }

int32_t readExecutableMachine() {
  UniqueFd fd(::open(kExecutablePath, O_RDONLY | O_CLOEXEC));
  if (!fd) return 0;
  unsigned char header[kElfHeaderBytes];
  const ssize_t got = ::read(fd.get(), header, sizeof header);
  return got > 0 ? elfMachine(header, static_cast<size_t>(got)) : 0;
}

}  // namespace risk::platform
