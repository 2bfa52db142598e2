#include "checks/memory_file_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "checks/check_coverage.h"
#include "checks/check_threads.h"
#include "checks/check_time.h"
#include "checks/own_memory_opens.h"
#include "checks/proc_entries.h"
#include "common/unique_fd.h"
#include "events/report_queue.h"
#include "events/risk_event.h"
#include "platform/syscall.h"

namespace risk {
namespace {

constexpr uint32_t kCodeMemoryAccess = 1;
constexpr uint32_t kWatchedEvents = IN_OPEN | IN_ACCESS | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE;

enum class FileKind : unsigned char { Memory, PageMap, ThreadMemory, ThreadPageMap };

struct WatchedFile {
  int wd;
  long tid;           // thread files only
  uint64_t sequence;  // order of watching: the lowest thread gives its files up first
  int heldOpen;       // opens seen less closes seen: this process's descriptors on it
  FileKind kind;
};

bool perThread(FileKind kind) { return kind == FileKind::ThreadMemory || kind == FileKind::ThreadPageMap; }

// `process` is "self" to add a watch, the process id to name the file in a report.
void formatPath(char* path, size_t size, const char* process, FileKind kind, long tid) {
  switch (kind) {
    case FileKind::Memory: std::snprintf(path, size, "/proc/%s/mem", process); return;
    case FileKind::PageMap: std::snprintf(path, size, "/proc/%s/pagemap", process); return;
    case FileKind::ThreadMemory: std::snprintf(path, size, "/proc/%s/task/%ld/mem", process, tid); return;
    case FileKind::ThreadPageMap: std::snprintf(path, size, "/proc/%s/task/%ld/pagemap", process, tid); return;
  }
}

// True when one of this process's descriptors is open on `path`: the fallback where own opens
// are not announced, which misses an own access that ended before it looks.
bool heldByThisProcess(const char* path) {
  NumericEntries descriptors("/proc/self/fd");
  char link[48];
  char target[64];
  const size_t length = std::strlen(path);
  for (long fd = descriptors.next(); fd >= 0; fd = descriptors.next()) {
    std::snprintf(link, sizeof link, "/proc/self/fd/%ld", fd);
    const ssize_t size = sys::readlink(link, target, sizeof target);
    if (size == static_cast<ssize_t>(length) && std::memcmp(target, path, length) == 0) return true;
  }
  return false;
}

// When the thread started (clock ticks after boot, field 22 of its stat); 0 when unknown.
uint64_t threadStartOf(long tid) {
  char path[48];
  char stat[512];
  std::snprintf(path, sizeof path, "/proc/self/task/%ld/stat", tid);
  stat[readFileHead(path, stat, sizeof stat - 1)] = '\0';
  const char* field = std::strrchr(stat, ')');  // the name may hold spaces and parentheses
  for (int index = 2; field != nullptr && index < 22; ++index) {
    field = std::strchr(field + 1, ' ');
  }
  return field != nullptr ? std::strtoull(field + 1, nullptr, 10) : 0;
}

class MemoryFileWatch {
 public:
  bool open();
  void waitForAccess();
  void keepThreadsWatched();

 private:
  bool add(FileKind kind, long tid);
  void watchThread(long tid);
  void giveUpThread(long tid);
  void refreshThreads();
  WatchedFile* find(int wd);
  bool isOwn(const inotify_event& event, int64_t batchMs);
  void reportedPath(int wd, char* path, size_t size);
  void end();

  std::mutex mutex_;
  bool started_ = false;
  bool ended_ = false;
  UniqueFd inotify_;
  WatchedFile files_[kMaxWatchedFiles];
  size_t count_ = 0;
  uint64_t nextSequence_ = 0;
  std::vector<long> listedThreads_;  // the latest listing, sorted
};

// Never destroyed: its threads may still run while the process exits.
MemoryFileWatch& memoryFileWatch() {
  static auto* watch = new MemoryFileWatch();
  return *watch;
}

void runThreadListKeeper() { memoryFileWatch().keepThreadsWatched(); }

bool MemoryFileWatch::open() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (started_) return false;
  started_ = true;
  announceOwnMemoryOpens();
  inotify_ = UniqueFd(::inotify_init1(IN_CLOEXEC));  // the C library's, as its close
  if (!inotify_) {
    recordCoverage(kMemoryFilesCoverage, Coverage::Refused, errno, "inotify");
    return false;
  }
  const bool memory = add(FileKind::Memory, 0);
  const int refusal = errno;
  add(FileKind::PageMap, 0);
  refreshThreads();
  if (!memory) {
    recordCoverage(kMemoryFilesCoverage, Coverage::Refused, refusal, "a watch on /proc/self/mem");
    inotify_.close();
    return false;
  }
  recordCoverage(kMemoryFilesCoverage, Coverage::Ran, 0,
                 ownMemoryOpensAnnounced() ? "" : "own opens not announced: told by the descriptors held");
  return true;
}

// Caller holds mutex_.
bool MemoryFileWatch::add(FileKind kind, long tid) {
  if (count_ == kMaxWatchedFiles) return false;
  char path[64];
  formatPath(path, sizeof path, "self", kind, tid);
  const int wd = ::inotify_add_watch(inotify_.get(), path, kWatchedEvents);
  if (wd < 0) return false;
  if (find(wd) == nullptr) files_[count_++] = WatchedFile{wd, tid, nextSequence_++, 0, kind};
  return true;
}

WatchedFile* MemoryFileWatch::find(int wd) {
  for (size_t i = 0; i < count_; ++i) {
    if (files_[i].wd == wd) return &files_[i];
  }
  return nullptr;
}

// The kernel's IN_IGNORED for a removed watch finds no entry any more. Caller holds mutex_.
void MemoryFileWatch::giveUpThread(long tid) {
  for (size_t i = 0; i < count_;) {
    if (perThread(files_[i].kind) && files_[i].tid == tid) {
      ::inotify_rm_watch(inotify_.get(), files_[i].wd);
      files_[i] = files_[--count_];
    } else {
      ++i;
    }
  }
}

// A new thread's two files; with the list full, the thread watched the longest makes room.
// Caller holds mutex_.
void MemoryFileWatch::watchThread(long tid) {
  while (count_ + 2 > kMaxWatchedFiles) {
    const WatchedFile* oldest = nullptr;
    for (size_t i = 0; i < count_; ++i) {
      if (perThread(files_[i].kind) && (oldest == nullptr || files_[i].sequence < oldest->sequence)) oldest = &files_[i];
    }
    if (oldest == nullptr) return;
    giveUpThread(oldest->tid);
  }
  add(FileKind::ThreadMemory, tid);
  add(FileKind::ThreadPageMap, tid);
}

// Gives up the threads that have ended, then watches those that are new since the latest
// listing, oldest first (thread ids wrap around, so by their start); a thread that gave its files
// up to a newer one stays unwatched. Caller holds mutex_.
void MemoryFileWatch::refreshThreads() {
  std::vector<long> listed;
  NumericEntries threads("/proc/self/task");
  for (long tid = threads.next(); tid >= 0; tid = threads.next()) listed.push_back(tid);
  if (threads.failed()) return;
  std::sort(listed.begin(), listed.end());
  for (const long tid : listedThreads_) {
    if (!std::binary_search(listed.begin(), listed.end(), tid)) giveUpThread(tid);
  }
  std::vector<std::pair<uint64_t, long>> added;
  for (const long tid : listed) {
    if (!std::binary_search(listedThreads_.begin(), listedThreads_.end(), tid)) added.emplace_back(0, tid);
  }
  if (count_ + 2 * added.size() > kMaxWatchedFiles) {
    for (auto& thread : added) thread.first = threadStartOf(thread.second);
    std::sort(added.begin(), added.end());
  }
  for (const auto& thread : added) watchThread(thread.second);
  listedThreads_ = std::move(listed);
}

void MemoryFileWatch::end() {
  std::lock_guard<std::mutex> lock(mutex_);
  ended_ = true;
  inotify_.close();
  count_ = 0;
}

// The file named in a report: its path with this process's id.
void MemoryFileWatch::reportedPath(int wd, char* path, size_t size) {
  char process[16];
  std::snprintf(process, sizeof process, "%d", static_cast<int>(sys::getpid()));
  std::lock_guard<std::mutex> lock(mutex_);
  if (const WatchedFile* file = find(wd)) {
    formatPath(path, size, process, file->kind, file->tid);
  } else {
    std::snprintf(path, size, "/proc/%s/mem", process);
  }
}

// Whether an open or read event is this process's own; keeps the count of its descriptors.
bool MemoryFileWatch::isOwn(const inotify_event& event, int64_t batchMs) {
  if ((event.mask & IN_OPEN) != 0 && !ownMemoryOpensAnnounced()) {
    char path[64];
    reportedPath(event.wd, path, sizeof path);
    if (!heldByThisProcess(path)) return false;
  } else if ((event.mask & IN_OPEN) != 0 && !takeOwnOpen(batchMs - std::chrono::milliseconds(kOwnOpenLifetime).count())) {
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  WatchedFile* file = find(event.wd);
  if (file == nullptr) return true;  // given up meanwhile
  if ((event.mask & IN_OPEN) != 0) ++file->heldOpen;
  return file->heldOpen > 0;
}

// Only this thread closes the descriptor, so it reads it without the lock.
void MemoryFileWatch::waitForAccess() {
  int fd;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fd = inotify_.get();
  }
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t count = sys::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    const int64_t batchMs = monotonicMs();
    bool ownAccess = false;
    for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= count;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if ((event->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) != 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (WatchedFile* file = find(event->wd); file != nullptr && file->heldOpen > 0) --file->heldOpen;
        continue;
      }
      if ((event->mask & (IN_OPEN | IN_ACCESS)) == 0) continue;  // IN_IGNORED, a queue overflow
      if (isOwn(*event, batchMs)) {
        ownAccess = true;
        continue;
      }
      char path[64];
      reportedPath(event->wd, path, sizeof path);
      reportEventf(EVENT_DUMP, kCodeMemoryAccess, "%s %s by another process", path,
                   (event->mask & IN_ACCESS) != 0 ? "read" : "opened");
      end();
      return;
    }
    if (ownAccess) pauseMs(kOwnAccessPause.count());
  }
  end();
}

// Ends within a period of the watch's end.
void MemoryFileWatch::keepThreadsWatched() {
  for (;;) {
    pauseMs(std::chrono::milliseconds(kThreadListPeriod).count());
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_) return;
    refreshThreads();
  }
}

}  // namespace

void watchMemoryFiles() {
  MemoryFileWatch& watch = memoryFileWatch();
  if (!watch.open()) return;
  startCheckThread(&runThreadListKeeper, CheckThreadKind::Watch);
  watch.waitForAccess();
}

}  // namespace risk
