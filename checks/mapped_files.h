#pragma once
// The files mapped into this process, as /proc/self/maps lists them.
#include <functional>
#include <string>
#include <string_view>

namespace risk {

// Calls `visit` with the path of each file mapping (anonymous and special mappings left out),
// once per run of consecutive mappings of one file; stops when `visit` returns false. The list
// is the first pass's (firstPassMappings()); an unreadable list visits nothing.
void forEachMappedFile(const std::function<bool(const std::string& path)>& visit);

// The path of one line of the table, or "" when the mapping is not a file's.
std::string mappedPathOf(std::string_view line);

}  // namespace risk
