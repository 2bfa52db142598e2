#pragma once
// A check's material table as its users see it: a constant array and its length.
#include <cstddef>

namespace risk {

template <typename Entry>
struct MaterialTable {
  const Entry* entries;
  size_t count;
  const Entry* begin() const { return entries; }
  const Entry* end() const { return entries + count; }
};

template <typename Entry, size_t N>
constexpr MaterialTable<Entry> tableOf(const Entry (&entries)[N]) {
  return {entries, N};
}

}  // namespace risk
