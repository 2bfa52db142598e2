#include "checks/memory_file_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "checks/check_threads.h"
#include "checks/check_time.h"
#include "checks/proc_entries.h"
#include "common/unique_fd.h"
#include "events/report_queue.h"
#include "events/risk_event.h"
#include "platform/syscall.h"

namespace risk {
namespace {

constexpr uint32_t kCodeMemoryAccess = 1;
constexpr uint32_t kWatchedEvents = IN_OPEN | IN_ACCESS;

enum class FileKind : unsigned char { Memory, PageMap, ThreadMemory };

struct WatchedFile {
  int wd;
  long tid;  // ThreadMemory only
  FileKind kind;
  bool listed;    // seen in the latest thread list
  bool removing;  // its removal is asked for; the kernel confirms it with IN_IGNORED
};

// `process` is "self" to add a watch, the process id to name the file in a report.
void formatPath(char* path, size_t size, const char* process, FileKind kind, long tid) {
  switch (kind) {
    case FileKind::Memory: std::snprintf(path, size, "/proc/%s/mem", process); return;
    case FileKind::PageMap: std::snprintf(path, size, "/proc/%s/pagemap", process); return;
    case FileKind::ThreadMemory: std::snprintf(path, size, "/proc/%s/task/%ld/mem", process, tid); return;
  }
}

// True when one of this process's descriptors is open on `path`.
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

class MemoryFileWatch {
 public:
  bool open();
  void waitForAccess();
  void keepThreadsWatched();

 private:
  bool add(FileKind kind, long tid);
  void refreshThreads();
  WatchedFile* find(int wd);
  WatchedFile* findThread(long tid);
  void forget(int wd);
  void reportedPath(int wd, char* path, size_t size);
  void end();

  std::mutex mutex_;
  bool started_ = false;
  bool ended_ = false;
  UniqueFd inotify_;
  WatchedFile files_[kMaxWatchedFiles];
  size_t count_ = 0;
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
  inotify_ = UniqueFd(::inotify_init1(IN_CLOEXEC), &sys::close);
  if (!inotify_) return false;
  add(FileKind::Memory, 0);
  add(FileKind::PageMap, 0);
  refreshThreads();
  if (count_ == 0) inotify_.close();
  return inotify_.valid();
}

// Caller holds mutex_.
bool MemoryFileWatch::add(FileKind kind, long tid) {
  if (count_ == kMaxWatchedFiles) return false;
  char path[64];
  formatPath(path, sizeof path, "self", kind, tid);
  const int wd = ::inotify_add_watch(inotify_.get(), path, kWatchedEvents);
  if (wd < 0) return false;
  if (find(wd) == nullptr) files_[count_++] = WatchedFile{wd, tid, kind, true, false};
  return true;
}

WatchedFile* MemoryFileWatch::find(int wd) {
  for (size_t i = 0; i < count_; ++i) {
    if (files_[i].wd == wd) return &files_[i];
  }
  return nullptr;
}

WatchedFile* MemoryFileWatch::findThread(long tid) {
  for (size_t i = 0; i < count_; ++i) {
    if (files_[i].kind == FileKind::ThreadMemory && files_[i].tid == tid) return &files_[i];
  }
  return nullptr;
}

// Adds the threads that are new and gives up the watches of those that have ended. Caller holds
// mutex_.
void MemoryFileWatch::refreshThreads() {
  for (size_t i = 0; i < count_; ++i) files_[i].listed = false;
  NumericEntries threads("/proc/self/task");
  for (long tid = threads.next(); tid >= 0; tid = threads.next()) {
    if (WatchedFile* file = findThread(tid)) {
      file->listed = true;
    } else {
      add(FileKind::ThreadMemory, tid);
    }
  }
  if (threads.failed()) return;
  for (size_t i = 0; i < count_; ++i) {
    WatchedFile& file = files_[i];
    if (file.kind == FileKind::ThreadMemory && !file.listed && !file.removing) {
      ::inotify_rm_watch(inotify_.get(), file.wd);
      file.removing = true;
    }
  }
}

void MemoryFileWatch::forget(int wd) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (WatchedFile* file = find(wd)) *file = files_[--count_];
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
    bool ownAccess = false;
    for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= count;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if ((event->mask & kWatchedEvents) == 0) {
        if ((event->mask & IN_IGNORED) != 0) forget(event->wd);
        continue;
      }
      char path[64];
      reportedPath(event->wd, path, sizeof path);
      if (heldByThisProcess(path)) {
        ownAccess = true;
        continue;
      }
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
  startCheckThread(&runThreadListKeeper, CheckThreadKind::Watch, kThreadListKeeperThreadName);
  watch.waitForAccess();
}

}  // namespace risk
