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
  // Large reads: the kernel fills each with as many whole lines as fit.
  constexpr size_t kChunk = 64 << 10;
  bool ended = false;
  while (!ended && text.size() < kMaxBytes) {
    const size_t before = text.size();
    text.resize(before + kChunk);
    const ssize_t count = sys::read(fd.get(), text.data() + before, kChunk);
    text.resize(before + (count > 0 ? static_cast<size_t>(count) : 0));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return unreadable();
    ended = count == 0;
  }
  if (!ended || text.size() > kMaxBytes) {
    // Cut by the bound: the lines that end within it.
    const size_t lastEnd = text.rfind('\n', kMaxBytes - 1);
    text.resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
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
