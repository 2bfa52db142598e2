#pragma once
// The process's mapping list (/proc/self/maps) as one text, read once and looked at by every
// check of the first pass that needs it: an app's list has thousands of lines, and the kernel
// builds it under the lock that the app's threads need for their page faults.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "hook/mappings.h"

namespace risk {

class MappingList {
 public:
  // Larger lists are cut after their last whole line within the bound.
  static constexpr size_t kMaxBytes = 8 << 20;

  // Reads the list now, through the direct system calls (so a fixture root may stand in for it).
  static std::shared_ptr<const MappingList> readNow();
  // A list that could not be read (or was not ready in time): no line, not readable.
  static std::shared_ptr<const MappingList> unreadable();

  bool readable() const { return readable_; }

  // Each line without its end, in the kernel's (address) order; stops when `visit` returns false.
  template <typename Visit>
  void forEachLine(Visit visit) const {
    for (size_t start = 0; start < text_.size();) {
      size_t end = text_.find('\n', start);
      if (end == std::string::npos) end = text_.size();
      if (!visit(std::string_view(text_).substr(start, end - start))) return;
      start = end + 1;
    }
  }

  // Each line that reads as a mapping, parsed; stops when `visit` returns false.
  template <typename Visit>
  void forEachMapping(Visit visit) const {
    hook::Mapping mapping;
    forEachLine([&](std::string_view line) {
      return !hook::parseMappingLine(line.data(), line.size(), mapping) || visit(mapping);
    });
  }

 private:
  std::string text_;
  bool readable_ = false;
};

// The list of the first pass. While the start sequence's first pass is open, the first check
// thread that asks reads it and the others wait for that list, at most kFirstPassMappingsWait
// (then they get an unreadable list: the check finds nothing there). The creating thread's steps
// never ask. Outside the first pass (a later check, a test calling a check directly) each call
// reads a list of its own.
std::shared_ptr<const MappingList> firstPassMappings();
constexpr int kFirstPassMappingsWaitMs = 3000;

// The first pass opens the sharing before its first thread starts, and drops the list at its end.
void openFirstPassMappings();
void closeFirstPassMappings();

}  // namespace risk
