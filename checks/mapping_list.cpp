#include "checks/mapping_list.h"

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "common/unique_fd.h"
#include "platform/syscall.h"

namespace risk {
namespace {

// Never destroyed: a check thread may still ask while the process exits.
struct Sharing {
  std::mutex mutex;
  std::condition_variable done;
  bool open = false;
  bool reading = false;
  std::shared_ptr<const MappingList> list;
};

Sharing& sharing() {
  static auto* shared = new Sharing();
  return *shared;
}

}  // namespace

std::shared_ptr<const MappingList> MappingList::readNow() {
  auto list = std::make_shared<MappingList>();
  UniqueFd fd(sys::open("/proc/self/maps", O_RDONLY | O_CLOEXEC), &sys::close);
  if (!fd) return list;
  std::string& text = list->text_;
  // The kernel hands the list out a page or so per read: a large buffer saves few calls.
  constexpr size_t kChunk = 64 << 10;
  for (;;) {
    const size_t before = text.size();
    if (before >= kMaxBytes) {
      text.resize(text.rfind('\n', kMaxBytes - 1) + 1);  // npos + 1: nothing whole was read
      break;
    }
    text.resize(before + kChunk);
    const ssize_t count = sys::read(fd.get(), text.data() + before, kChunk);
    if (count < 0 && errno == EINTR) {
      text.resize(before);
      continue;
    }
    text.resize(before + (count > 0 ? static_cast<size_t>(count) : 0));
    if (count < 0) return unreadable();
    if (count == 0) break;
  }
  text.shrink_to_fit();
  list->readable_ = true;
  return list;
}

std::shared_ptr<const MappingList> MappingList::unreadable() { return std::make_shared<MappingList>(); }

std::shared_ptr<const MappingList> firstPassMappings() {
  Sharing& shared = sharing();
  std::unique_lock<std::mutex> lock(shared.mutex);
  if (!shared.open) {
    lock.unlock();
    return MappingList::readNow();
  }
  if (shared.list) return shared.list;
  if (shared.reading) {
    const bool ready = shared.done.wait_for(lock, std::chrono::milliseconds(kFirstPassMappingsWaitMs),
                                            [&shared] { return !shared.reading; });
    return ready && shared.list ? shared.list : MappingList::unreadable();
  }
  shared.reading = true;
  lock.unlock();
  std::shared_ptr<const MappingList> list = MappingList::readNow();
  lock.lock();
  shared.reading = false;
  if (shared.open) shared.list = list;
  shared.done.notify_all();
  return list;
}

void openFirstPassMappings() {
  std::lock_guard<std::mutex> lock(sharing().mutex);
  sharing().open = true;
}

void closeFirstPassMappings() {
  std::shared_ptr<const MappingList> dropped;  // freed outside the lock
  std::lock_guard<std::mutex> lock(sharing().mutex);
  sharing().open = false;
  dropped.swap(sharing().list);
}

}  // namespace risk
