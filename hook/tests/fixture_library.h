#pragma once
// The fixture libraries of the hook tests: opening them, calling their functions, and finding
// and rewriting their relocation slots the way another hooking party would.
#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "hook/mappings.h"

namespace risk::hook::testing {

template <typename Function>
void* functionAddress(Function function) {
  return reinterpret_cast<void*>(function);
}

class FixtureLibrary {
 public:
  // Loaded by the test itself, which is not monitored (it holds the layer), and bound lazily
  // unless the library asks otherwise. Never closed.
  explicit FixtureLibrary(const char* path) : path_(path), handle_(::dlopen(path, RTLD_LAZY)) {}
  FixtureLibrary(const char* path, void* handle) : path_(path), handle_(handle) {}

  bool loaded() const { return handle_ != nullptr; }
  const std::string& path() const { return path_; }
  void* handle() const { return handle_; }

  template <typename Function>
  Function function(const char* name) const {
    return reinterpret_cast<Function>(::dlsym(handle_, name));
  }
  int callInt(const char* name) const { return function<int (*)()>(name)(); }
  unsigned callUnsigned(const char* name) const { return function<unsigned (*)()>(name)(); }
  // Loads another library through this one's dlopen: the call the monitor watches.
  void* open(const char* path) const {
    return function<void* (*)(const char*)>("fixture_open")(path);
  }
  int close(void* handle) const { return function<int (*)(void*)>("fixture_close")(handle); }

 private:
  std::string path_;
  void* handle_;
};

struct SlotSearch {
  const char* path;
  uintptr_t value;
  uintptr_t slot;
};

// Reads every word of the data segments, the sanitizers' red zones between a program's globals
// included.
__attribute__((no_sanitize("address"))) inline int searchWritableWords(dl_phdr_info* info, size_t,
                                                                        void* data) {
  auto& search = *static_cast<SlotSearch*>(data);
  if (info->dlpi_name == nullptr || std::strcmp(info->dlpi_name, search.path) != 0) return 0;
  for (int i = 0; i < info->dlpi_phnum && search.slot == 0; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) == 0) continue;
    const uintptr_t start = (info->dlpi_addr + segment.p_vaddr + 7) & ~uintptr_t{7};
    const uintptr_t end = info->dlpi_addr + segment.p_vaddr + segment.p_memsz;
    for (uintptr_t word = start; word + sizeof(uintptr_t) <= end; word += sizeof(uintptr_t)) {
      if (*reinterpret_cast<const uintptr_t*>(word) == search.value) {
        search.slot = word;
        break;
      }
    }
  }
  return 1;
}

// The word of the library's data segment that holds `value` (its GOT entry for a function bound
// to it), or 0. Found without the layer's ELF reading.
inline uintptr_t findSlotHolding(const std::string& libraryPath, const void* value) {
  SlotSearch search{libraryPath.c_str(), reinterpret_cast<uintptr_t>(value), 0};
  ::dl_iterate_phdr(&searchWritableWords, &search);
  return search.slot;
}

inline uintptr_t pageOf(uintptr_t address) {
  return address & ~(static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE)) - 1);
}

// The protection /proc/self/maps shows for the page, or -1.
inline int protectionOfPage(uintptr_t page) {
  Mapping mapping;
  return findMapping(page, mapping) ? mapping.protection : -1;
}

// Writes `value` into the slot as another hooking party would: page opened, word stored, page
// given its protection back.
inline bool writeSlotAsAnotherParty(uintptr_t slot, const void* value) {
  const uintptr_t page = pageOf(slot);
  const int protection = protectionOfPage(page);
  const size_t size = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  if (protection < 0 ||
      ::mprotect(reinterpret_cast<void*>(page), size, PROT_READ | PROT_WRITE) != 0) {
    return false;
  }
  __atomic_store_n(reinterpret_cast<const void**>(slot), value, __ATOMIC_RELEASE);
  return ::mprotect(reinterpret_cast<void*>(page), size, protection) == 0;
}

}  // namespace risk::hook::testing
