#include "hook/mappings.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "common/unique_fd.h"

namespace risk::hook {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A hexadecimal number of at most 16 digits; false when there is none.
bool readHex(const char*& cursor, const char* end, uint64_t& value) {
  value = 0;
  int digits = 0;
  for (int digit; cursor < end && (digit = hexDigit(*cursor)) >= 0; ++cursor, ++digits) {
    if (digits == 16) return false;
    value = (value << 4) | static_cast<uint64_t>(digit);
  }
  return digits > 0;
}

bool readDecimal(const char*& cursor, const char* end, uint64_t& value) {
  value = 0;
  int digits = 0;
  for (; cursor < end && *cursor >= '0' && *cursor <= '9'; ++cursor, ++digits) {
    if (digits == 19) return false;
    value = value * 10 + static_cast<uint64_t>(*cursor - '0');
  }
  return digits > 0;
}

bool expect(const char*& cursor, const char* end, char c) {
  if (cursor >= end || *cursor != c) return false;
  ++cursor;
  return true;
}


void skipSpaces(const char*& cursor, const char* end) {
  while (cursor < end && *cursor == ' ') ++cursor;
}

bool readPermissions(const char*& cursor, const char* end, Mapping& mapping) {
  if (end - cursor < 4) return false;
  const char* p = cursor;
  if ((p[0] != 'r' && p[0] != '-') || (p[1] != 'w' && p[1] != '-') ||
      (p[2] != 'x' && p[2] != '-') || (p[3] != 'p' && p[3] != 's')) {
    return false;
  }
  mapping.protection = (p[0] == 'r' ? PROT_READ : 0) | (p[1] == 'w' ? PROT_WRITE : 0) |
                       (p[2] == 'x' ? PROT_EXEC : 0);
  mapping.shared = p[3] == 's';
  cursor += 4;
  return true;
}

struct Lookup {
  uintptr_t address;
  Mapping* found;
  bool hit;
};

bool stopAtAddress(const Mapping& mapping, void* context) {
  auto& lookup = *static_cast<Lookup*>(context);
  if (mapping.start > lookup.address) return false;
  if (lookup.address >= mapping.end) return true;
  *lookup.found = mapping;
  lookup.hit = true;
  return false;
}

}  // namespace

// "start-end perms offset major:minor inode   path"
bool parseMappingLine(const char* line, size_t length, Mapping& mapping) {
  const char* cursor = line;
  const char* const end = line + length;
  uint64_t start = 0, finish = 0, offset = 0;
  if (!readHex(cursor, end, start) || !expect(cursor, end, '-') || !readHex(cursor, end, finish) ||
      finish < start || !expect(cursor, end, ' ') || !readPermissions(cursor, end, mapping) ||
      !expect(cursor, end, ' ') || !readHex(cursor, end, offset) || !expect(cursor, end, ' ')) {
    return false;
  }
  uint64_t major = 0, minor = 0, inode = 0;
  if (!readHex(cursor, end, major) || !expect(cursor, end, ':') || !readHex(cursor, end, minor) ||
      !expect(cursor, end, ' ') || !readDecimal(cursor, end, inode)) {
    return false;
  }
  skipSpaces(cursor, end);
  mapping.deviceMajor = static_cast<uint32_t>(major);
  mapping.deviceMinor = static_cast<uint32_t>(minor);
  mapping.inode = inode;
  mapping.start = static_cast<uintptr_t>(start);
  mapping.end = static_cast<uintptr_t>(finish);
  mapping.offset = offset;
  mapping.path.assign(cursor, static_cast<size_t>(end - cursor));
  return true;
}

bool forEachMapping(MappingVisitor visit, void* context) {
  UniqueFd fd(::open("/proc/self/maps", O_RDONLY | O_CLOEXEC));
  if (!fd) return false;
  std::string pending;
  Mapping mapping;
  char chunk[4096];
  for (;;) {
    const ssize_t count = ::read(fd.get(), chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return false;
    if (count == 0) break;
    pending.append(chunk, static_cast<size_t>(count));
    size_t lineStart = 0;
    for (size_t newline; (newline = pending.find('\n', lineStart)) != std::string::npos;
         lineStart = newline + 1) {
      if (parseMappingLine(pending.data() + lineStart, newline - lineStart, mapping) &&
          !visit(mapping, context)) {
        return true;
      }
    }
    pending.erase(0, lineStart);
  }
  if (parseMappingLine(pending.data(), pending.size(), mapping)) visit(mapping, context);
  return true;
}

bool findMapping(uintptr_t address, Mapping& mapping) {
  Lookup lookup{address, &mapping, false};
  return forEachMapping(&stopAtAddress, &lookup) && lookup.hit;
}

}  // namespace risk::hook
