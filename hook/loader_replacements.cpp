// The library monitor's replacements of the loader's entry points.
#include "hook/import_replacement.h"
#include "hook/library_monitor_pass.h"
#include "hook/loader_entries.h"

namespace risk::hook {

void* monitoredDlopen(const char* path, int flags) {
  const auto original = previous(&monitoredDlopen, __builtin_return_address(0));
  void* handle = original != nullptr ? original(path, flags) : nullptr;
  if (handle != nullptr) noteLoaderChange();
  return handle;
}

void* monitoredAndroidDlopenExt(const char* path, int flags, const void* extinfo) {
  const auto original = previous(&monitoredAndroidDlopenExt, __builtin_return_address(0));
  void* handle = original != nullptr ? original(path, flags, extinfo) : nullptr;
  if (handle != nullptr) noteLoaderChange();
  return handle;
}

// The linker's own entry points take the caller of the public call, which chooses the linker
// namespace: it is handed on unchanged.
void* monitoredLoaderDlopen(const char* path, int flags, const void* caller) {
  const auto original = previous(&monitoredLoaderDlopen, __builtin_return_address(0));
  void* handle = original != nullptr ? original(path, flags, caller) : nullptr;
  if (handle != nullptr) noteLoaderChange();
  return handle;
}

void* monitoredLoaderAndroidDlopenExt(const char* path, int flags, const void* extinfo,
                                      const void* caller) {
  const auto original = previous(&monitoredLoaderAndroidDlopenExt, __builtin_return_address(0));
  void* handle = original != nullptr ? original(path, flags, extinfo, caller) : nullptr;
  if (handle != nullptr) noteLoaderChange();
  return handle;
}

// A library that is gone leaves the tables at the next pass, so one loaded later at its address
// counts as new. The pass before the call sees a library loaded where no loading call is replaced
// (glibc), which may be the one closed now.
int monitoredDlclose(void* handle) {
  const auto original = previous(&monitoredDlclose, __builtin_return_address(0));
  noteLoaderChange();
  const int result = original != nullptr ? original(handle) : -1;
  if (result == 0) noteLoaderChange();
  return result;
}

}  // namespace risk::hook
