#include "hook/loaded_libraries.h"

#include <link.h>

#include <new>
#include <utility>

#include "hook/elf_image.h"
#include "hook/fork_guard.h"
#include "hook/library_table.h"

namespace risk::hook {
namespace {

struct Listing {
  std::vector<LoadedLibrary> libraries;
  bool complete;
};

int listLibrary(dl_phdr_info* info, size_t, void* data) noexcept {
  auto& listing = *static_cast<Listing*>(data);
  try {
    const char* path = info->dlpi_name != nullptr ? info->dlpi_name : "";
    listing.libraries.push_back({path, info->dlpi_addr});
    return 0;
  } catch (...) {
    listing.complete = false;  // nothing unwinds through the loader
    return 1;
  }
}

struct CodeLookup {
  uintptr_t address;
  bool found;
};

int findCode(dl_phdr_info* info, size_t, void* data) {
  auto& lookup = *static_cast<CodeLookup*>(data);
  ElfImage image;
  if (!readSegments(*info, image) || !image.span.contains(lookup.address)) return 0;
  lookup.found = inCodeSegment(image, lookup.address);
  return 1;  // spans do not overlap: no other library can hold it
}

}  // namespace

std::vector<LoadedLibrary> loadedLibraries() {
  Listing listing{{}, true};
  {
    const ForkGuardedWalk walk;
    ::dl_iterate_phdr(&listLibrary, &listing);
  }
  if (!listing.complete) throw std::bad_alloc();
  return std::move(listing.libraries);
}

bool inLibraryCode(const void* address) {
  const auto value = reinterpret_cast<uintptr_t>(address);
  if (table::inKnownCode(value)) return true;
  CodeLookup lookup{value, false};
  const ForkGuardedWalk walk;
  ::dl_iterate_phdr(&findCode, &lookup);
  return lookup.found;
}

}  // namespace risk::hook
