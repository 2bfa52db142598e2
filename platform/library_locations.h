#pragma once
// Where code of the process may come from without having been injected: the places where the
// system installs code (a table per platform: android_code_places.cpp, library_locations_linux.cpp)
// and the application's own directories, judged by where a file really is.
#include <string>
#include <string_view>
#include <vector>

namespace risk::platform {

// True when `path` lies where the system keeps its own code: Android's read-only partitions
// (/system, /vendor, /apex, the makers' partitions, ...); on the Linux stand-in the system's
// library directories and the running JDK's own directory. A path with "." or ".." components
// is never inside.
bool inSystemPartition(std::string_view path);

// True when `path` lies in any place of the table: the system partitions and the places where the
// system installs packages (/data/app, adopted storage, ...). The path is taken as given.
bool inInstalledPlace(std::string_view path);

// The application's own directories: its package file's directory and its data directory, each
// as given and as it really is (resolved once, here). Empty or top-level ones never count.
class ApplicationDirectories {
 public:
  ApplicationDirectories(std::string_view packagePath, std::string_view dataDirectory);
  bool contain(std::string_view path) const;

 private:
  void add(std::string_view directory);
  std::vector<std::string> directories_;
};

// The one question for a library or a piece of code mapped from a file: it is installed code.
// `path` is a loaded library's or a mapping's path ("ARCHIVE!/ENTRY" for a library inside a
// package file). The file is judged where it really is (symbolic links resolved); a file that no
// longer exists is not installed code; one that cannot be resolved otherwise is judged as given.
bool isInstalledCode(std::string_view path, const ApplicationDirectories& own);

// The real path of the file `path` names (the archive's, for "ARCHIVE!/ENTRY"): empty with
// `missing` set when it does not exist, empty alone when it cannot be resolved otherwise.
std::string realFilePath(std::string_view path, bool& missing);

// `path` is an absolute, plain path below `directory` (given with or without its final '/').
bool liesBelow(std::string_view path, std::string_view directory);
// The same below a directory pattern, whose "*" stands for any part of one component
// ("/mnt/expand/*/app", "/my_*").
bool liesBelowPattern(std::string_view path, std::string_view pattern);

}  // namespace risk::platform
