#pragma once
// Where a library of the process may come from without being injected: the system's own places
// and the application's own directories.
#include <string_view>

namespace risk::platform {

// True when `path` lies where the system keeps its own code: Android's system partitions
// (/system, /vendor, /apex, ...); on the Linux stand-in the system's library directories and
// the running JDK's own directory. A path with "." or ".." components is never inside.
bool inSystemPartition(std::string_view path);

// True when `path` lies in one of the application's own directories: the directory of its
// package file and its data directory (either empty when unknown; "/" never counts).
bool inApplicationDirectories(std::string_view path, std::string_view packagePath,
                              std::string_view dataDirectory);

// The rule both share: `path` is an absolute, plain path below `directory` (given with or
// without its final '/').
bool liesBelow(std::string_view path, std::string_view directory);

}  // namespace risk::platform
