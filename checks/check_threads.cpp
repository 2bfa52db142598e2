#include "checks/check_threads.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>

#include "checks/check_coverage.h"
#include "checks/mapping_list.h"
#include "platform/log.h"

namespace risk {

struct CheckThreadStart {
  void (*body)();
  CheckThreadKind kind;
  const char* name;
};

namespace {

using ThreadStart = CheckThreadStart;

// Never destroyed: check threads may still end while the process exits.
struct FirstPass {
  std::mutex mutex;
  std::condition_variable ended;
  int open = 0;
  bool done = false;
};

FirstPass& firstPass() {
  static auto* pass = new FirstPass();
  return *pass;
}

void openPart() {
  std::lock_guard<std::mutex> lock(firstPass().mutex);
  ++firstPass().open;
}

void closePart() {
  FirstPass& pass = firstPass();
  std::lock_guard<std::mutex> lock(pass.mutex);
  if (--pass.open != 0 || pass.done) return;
  pass.done = true;
  LOGD("environment checks: first pass done");
  LOGD("%s", coverageGapsText().c_str());
  pass.ended.notify_all();
  closeFirstPassMappings();  // takes only the list's own lock
}

void* runCheckThread(void* argument) {
  const ThreadStart start = *static_cast<ThreadStart*>(argument);
  delete static_cast<ThreadStart*>(argument);
  if (start.name != nullptr) nameCurrentThread(start.name);
  try {
    start.body();
  } catch (...) {
    // A check that fails finds nothing; the process goes on.
  }
  if (start.kind == CheckThreadKind::OnePass) closePart();
  return nullptr;
}

// Starts the thread of a start whose part of the first pass is already open; closes it when the
// thread cannot start.
bool launch(const ThreadStart& start) {
  auto* owned = new (std::nothrow) ThreadStart(start);
  pthread_t thread;
  if (owned == nullptr || pthread_create(&thread, nullptr, &runCheckThread, owned) != 0) {
    delete owned;
    if (start.kind == CheckThreadKind::OnePass) closePart();
    return false;
  }
  pthread_detach(thread);
  return true;
}

}  // namespace

bool startCheckThread(void (*body)(), CheckThreadKind kind, const char* name) {
  if (kind == CheckThreadKind::OnePass) openPart();
  return launch(ThreadStart{body, kind, name});
}

// Shared with the launcher thread, which may outlive the launcher object.
struct CheckThreadLauncher::Queue {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<ThreadStart> starts;
  bool closed = false;
};

namespace {

void* runLauncher(void* argument) {
  const std::unique_ptr<std::shared_ptr<CheckThreadLauncher::Queue>> owned(
      static_cast<std::shared_ptr<CheckThreadLauncher::Queue>*>(argument));
  CheckThreadLauncher::Queue& queue = **owned;
  std::unique_lock<std::mutex> lock(queue.mutex);
  for (;;) {
    queue.changed.wait(lock, [&queue] { return queue.closed || !queue.starts.empty(); });
    if (queue.starts.empty()) return nullptr;
    const ThreadStart start = queue.starts.front();
    queue.starts.pop_front();
    lock.unlock();
    launch(start);
    lock.lock();
  }
}

}  // namespace

CheckThreadLauncher::CheckThreadLauncher() {
  try {
    auto queue = std::make_shared<Queue>();
    auto argument = std::make_unique<std::shared_ptr<Queue>>(queue);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, &runLauncher, argument.get()) != 0) return;
    argument.release();
    pthread_detach(thread);
    queue_ = std::move(queue);
  } catch (const std::bad_alloc&) {
    // No launcher: the starts are made on the calling thread.
  }
}

CheckThreadLauncher::~CheckThreadLauncher() {
  if (!queue_) return;
  std::lock_guard<std::mutex> lock(queue_->mutex);
  queue_->closed = true;
  queue_->changed.notify_one();
}

void CheckThreadLauncher::start(void (*body)(), CheckThreadKind kind, const char* name) {
  if (kind == CheckThreadKind::OnePass) openPart();
  const ThreadStart start{body, kind, name};
  if (queue_) {
    try {
      std::lock_guard<std::mutex> lock(queue_->mutex);
      queue_->starts.push_back(start);
      queue_->changed.notify_one();
      return;
    } catch (const std::bad_alloc&) {
      // Started here instead.
    }
  }
  launch(start);
}

void beginFirstPass() {
  openFirstPassMappings();
  openPart();
}

void endStartSequence() { closePart(); }

bool firstPassDone() {
  std::lock_guard<std::mutex> lock(firstPass().mutex);
  return firstPass().done;
}

bool waitForFirstPass(std::chrono::milliseconds timeout) {
  FirstPass& pass = firstPass();
  std::unique_lock<std::mutex> lock(pass.mutex);
  return pass.ended.wait_for(lock, timeout, [&pass] { return pass.done; });
}

}  // namespace risk
