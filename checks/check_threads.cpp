#include "checks/check_threads.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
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

struct ThreadStart {
  void (*body)();
  CheckThreadKind kind;
  const char* name;
};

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

}  // namespace

bool startCheckThread(void (*body)(), CheckThreadKind kind, const char* name) {
  auto* start = new (std::nothrow) ThreadStart{body, kind, name};
  if (start == nullptr) return false;
  if (kind == CheckThreadKind::OnePass) openPart();
  pthread_t thread;
  if (pthread_create(&thread, nullptr, &runCheckThread, start) != 0) {
    delete start;
    if (kind == CheckThreadKind::OnePass) closePart();
    return false;
  }
  pthread_detach(thread);
  return true;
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
