#include "store/process_turns.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>

namespace risk {
namespace {

// The counter is shared through the mapping: it must need no lock of its own.
static_assert(std::atomic<uint64_t>::is_always_lock_free);
constexpr size_t kCounterSize = sizeof(std::atomic<uint64_t>);

void lockFile(int fd, int operation) {
  while (::flock(fd, operation) != 0 && errno == EINTR) {
  }
}

// A new file is empty: the first process to see it gives it the counter's bytes (zero).
bool holdsCounter(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  if (static_cast<size_t>(status.st_size) >= kCounterSize) return true;
  lockFile(fd, LOCK_EX);
  const bool sized = (::fstat(fd, &status) == 0 && static_cast<size_t>(status.st_size) >= kCounterSize) ||
                     ::ftruncate(fd, kCounterSize) == 0;
  lockFile(fd, LOCK_UN);
  return sized;
}

}  // namespace

ProcessTurns::~ProcessTurns() {
  if (mapping_ != nullptr) ::munmap(mapping_, kCounterSize);
}

void ProcessTurns::attach(const std::string& directory) {
  if (attachTried_ || directory.empty()) return;
  attachTried_ = true;
  const std::string path = directory + "/" + kFileName;
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!fd.valid() || !holdsCounter(fd.get())) return;
  void* mapping = ::mmap(nullptr, kCounterSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
  fd_ = std::move(fd);
  if (mapping == MAP_FAILED) return;  // still one lock for all, without the notice of writes
  mapping_ = mapping;
  counter_ = static_cast<std::atomic<uint64_t>*>(mapping);
}

ProcessTurns::Turn::Turn(const ProcessTurns& turns, bool exclusive) : fd_(turns.fd_.get()) {
  if (fd_ >= 0) lockFile(fd_, exclusive ? LOCK_EX : LOCK_SH);
}

ProcessTurns::Turn::~Turn() {
  if (fd_ >= 0) lockFile(fd_, LOCK_UN);
}

}  // namespace risk
