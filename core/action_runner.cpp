#include "core/action_runner.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace risk {
namespace {

struct ActionTask {
  const ActionEntry& entry;
  RiskApp& app;
  StringMap& output;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
};

void* runTask(void* argument) {
  auto& task = *static_cast<ActionTask*>(argument);
  try {
    task.entry.action(task.app, task.output, nullptr);
  } catch (...) {
    // Actions do not throw; one that does must not take the process with it.
  }
  std::lock_guard<std::mutex> lock(task.mutex);
  task.done = true;
  task.finished.notify_all();
  return nullptr;
}

}  // namespace

ActionRun runActionWithinLimit(const ActionEntry& entry, RiskApp& app, StringMap& output, int limitMs) {
  ActionTask task{entry, app, output, {}, {}, false};
  pthread_t thread;
  if (pthread_create(&thread, nullptr, runTask, &task) != 0) return ActionRun::NotStarted;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  bool inTime;
  {
    std::unique_lock<std::mutex> lock(task.mutex);
    inTime = task.finished.wait_until(lock, deadline, [&] { return task.done; });
  }
  pthread_join(thread, nullptr);
  return inTime ? ActionRun::InTime : ActionRun::Late;
}

}  // namespace risk
