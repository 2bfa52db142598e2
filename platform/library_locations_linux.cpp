// Linux stand-in's places of installed code: the system's library directories, which only the
// package manager writes, and the JDK whose libjvm.so runs the process (wherever it is installed).
// Linux has no places of installed packages apart from these.
#include <link.h>

#include <atomic>
#include <string>

#include "platform/library_locations.h"

namespace risk::platform {
namespace {

constexpr std::string_view kSystemPlaces[] = {"/lib", "/lib64", "/usr/lib", "/usr/lib64", "/usr/libexec"};
constexpr std::string_view kJvmLibrary = "/lib/server/libjvm.so";

// Copies nothing inside the loader's lock: the JVM's library stays loaded, and its name with it.
int findJdkHome(dl_phdr_info* info, size_t, void* data) {
  const std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
  if (name.size() <= kJvmLibrary.size() || name.substr(name.size() - kJvmLibrary.size()) != kJvmLibrary) return 0;
  *static_cast<std::string_view*>(data) = name.substr(0, name.size() - kJvmLibrary.size());
  return 1;
}

// The JDK's home; null in a process without a JVM (asked again later: one may be created).
const std::string* jdkHome() {
  static std::atomic<const std::string*> home{nullptr};
  if (const std::string* known = home.load(std::memory_order_acquire)) return known;
  std::string_view found;
  ::dl_iterate_phdr(&findJdkHome, &found);
  if (found.empty()) return nullptr;
  const std::string* kept = new std::string(found);  // never destroyed
  const std::string* expected = nullptr;
  if (home.compare_exchange_strong(expected, kept, std::memory_order_acq_rel)) return kept;
  delete kept;
  return expected;
}

}  // namespace

bool inSystemPartition(std::string_view path) {
  for (const std::string_view place : kSystemPlaces) {
    if (liesBelow(path, place)) return true;
  }
  const std::string* home = jdkHome();
  return home != nullptr && liesBelow(path, *home);
}

bool inInstalledPlace(std::string_view path) { return inSystemPartition(path); }

}  // namespace risk::platform
