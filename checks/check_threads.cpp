#include "checks/check_threads.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>

#include "checks/check_coverage.h"
#include "checks/mapping_list.h"
#include "platform/log.h"

namespace risk {
namespace {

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
  const CheckThreadStart start = *static_cast<CheckThreadStart*>(argument);
  delete static_cast<CheckThreadStart*>(argument);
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
bool launch(const CheckThreadStart& start) {
  auto* owned = new (std::nothrow) CheckThreadStart(start);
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
  return launch(CheckThreadStart{body, kind, name});
}

void CheckThreadLauncher::start(void (*body)(), CheckThreadKind kind, const char* name) {
  if (kind == CheckThreadKind::OnePass) openPart();
  if (count_ == kCapacity) {
    launch(CheckThreadStart{body, kind, name});
    return;
  }
  starts_[count_++] = CheckThreadStart{body, kind, name};
}

namespace {

struct LaunchBatch {
  CheckThreadStart starts[CheckThreadLauncher::kCapacity];
  size_t count;
};

void* runLauncher(void* argument) {
  const std::unique_ptr<LaunchBatch> batch(static_cast<LaunchBatch*>(argument));
  for (size_t i = 0; i < batch->count; ++i) launch(batch->starts[i]);
  return nullptr;
}

}  // namespace

void CheckThreadLauncher::launchAll() {
  auto* batch = new (std::nothrow) LaunchBatch;
  pthread_t thread;
  if (batch != nullptr) {
    std::copy(starts_, starts_ + count_, batch->starts);
    batch->count = count_;
    if (pthread_create(&thread, nullptr, &runLauncher, batch) == 0) {
      pthread_detach(thread);
      count_ = 0;
      return;
    }
    delete batch;
  }
  for (size_t i = 0; i < count_; ++i) launch(starts_[i]);  // no launcher: started here, as before
  count_ = 0;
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
