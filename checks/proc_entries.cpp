#include "checks/proc_entries.h"

#include <fcntl.h>

#include <cstdint>

#include "platform/syscall.h"

namespace risk {
namespace {

// The kernel's linux_dirent64 header; the name follows it.
struct DirectoryRecord {
  uint64_t inode;
  int64_t offset;
  unsigned short length;
  unsigned char type;
  char name[1];
};

// The decimal number a name spells, or -1 when it is anything else.
long numberOf(const char* name) {
  if (*name == '\0') return -1;
  long value = 0;
  for (; *name != '\0'; ++name) {
    if (*name < '0' || *name > '9' || value > 100000000) return -1;
    value = value * 10 + (*name - '0');
  }
  return value;
}

}  // namespace

size_t readFileHead(const char* path, char* buffer, size_t size) {
  UniqueFd fd(sys::open(path, O_RDONLY | O_CLOEXEC), &sys::close);
  if (!fd) return 0;
  size_t done = 0;
  while (done < size) {
    const ssize_t count = sys::read(fd.get(), buffer + done, size - done);
    if (count <= 0) break;
    done += static_cast<size_t>(count);
  }
  return done;
}

size_t readCommName(const char* path, char* name, size_t size) {
  size_t length = readFileHead(path, name, size);
  while (length > 0 && (name[length - 1] == '\n' || name[length - 1] == '\0')) --length;
  return length;
}

NumericEntries::NumericEntries(const char* directory)
    : directory_(sys::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC), &sys::close), failed_(!directory_) {}

long NumericEntries::next() {
  while (directory_) {
    if (offset_ >= filled_) {
      filled_ = sys::getdents64(directory_.get(), buffer_, sizeof buffer_);
      offset_ = 0;
      if (filled_ <= 0) {
        failed_ = filled_ < 0;
        directory_.close();
        return -1;
      }
    }
    const auto* record = reinterpret_cast<const DirectoryRecord*>(buffer_ + offset_);
    if (record->length == 0) {
      failed_ = true;
      directory_.close();
      return -1;
    }
    offset_ += record->length;
    const long id = numberOf(record->name);
    if (id >= 0) return id;
  }
  return -1;
}

}  // namespace risk
