// Linux stand-in's places of installed code: the system's library directories, which only the
// package manager writes, and the JDK whose libjvm.so runs the process (wherever it is installed).
// Linux has no places of installed packages apart from these.
#include <link.h>

#include <atomic>
#include <string>
#include <utility>

#include "platform/library_locations.h"

namespace risk::platform {
namespace {

constexpr std::string_view kSystemPlaces[] = {"/lib", "/lib64", "/usr/lib", "/usr/lib64", "/usr/libexec"};
constexpr std::string_view kJvmLibrary = "/lib/server/libjvm.so";

// Copies the home inside the callback: the loader's lock keeps the name alive only until
// dl_iterate_phdr returns, and a library opened with dlopen can be closed after that.
int findJdkHome(dl_phdr_info* info, size_t, void* data) noexcept {
  const std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
  if (name.size() <= kJvmLibrary.size() || name.substr(name.size() - kJvmLibrary.size()) != kJvmLibrary) return 0;
  try {
    static_cast<std::string*>(data)->assign(name.substr(0, name.size() - kJvmLibrary.size()));
  } catch (...) {  // nothing unwinds through the loader; asked again next time
  }
  return 1;
}

// The JDK's home; null in a process without a JVM (asked again later: one may be created).
const std::string* jdkHome() {
  static std::atomic<const std::string*> home{nullptr};
  if (const std::string* known = home.load(std::memory_order_acquire)) return known;
  std::string found;
  ::dl_iterate_phdr(&findJdkHome, &found);
  if (found.empty()) return nullptr;
  const std::string* kept = new std::string(std::move(found));  // never destroyed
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
