#pragma once
// The peak resident memory that a piece of work adds, from the kernel's high-water mark.
#include <fstream>
#include <string>

namespace risk::test {

// The sanitizers replace the allocator and add their own memory: figures only hold without.
// Where the figures do not hold or cannot be had, the tests check their counts alone.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMemoryMeasurable = false;
#else
constexpr bool kMemoryMeasurable = true;
#endif

// A "VmHWM" or "VmRSS" line of /proc/self/status, in bytes; -1 when missing.
inline long long statusBytes(const std::string& name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, name.size() + 1, name + ":") == 0) {
      return std::stoll(line.substr(name.size() + 1)) * 1024;
    }
  }
  return -1;
}

// How far `work` raised resident memory above what was resident when it started; -1 when the
// high-water mark cannot be reset.
template <typename Work>
long long peakGrowthBytes(Work&& work) {
  {
    std::ofstream reset("/proc/self/clear_refs");
    if (!(reset << "5" << std::flush)) return -1;
  }
  const long long before = statusBytes("VmRSS");
  work();
  const long long peak = statusBytes("VmHWM");
  return before < 0 || peak < 0 ? -1 : peak - before;
}

}  // namespace risk::test
