/*
 * Collects log messages in one process-wide state that the static methods share. Starting a
 * recorder sets the filter, drops earlier lines and then registers `observe`, which appends under
 * the mutex that the queries take too. Destroying a recorder only unregisters the observer, so the
 * lines stay readable until `clear` or the next recorder.
 */
#pragma once
// The log messages written while a recorder lives (one at a time), from every thread. A recorder
// made for one priority keeps that priority's messages only.
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/log_capture.h"

namespace risk::testing {

class LogRecorder {
 public:
  LogRecorder() { start(std::nullopt); }
  explicit LogRecorder(platform::LogPriority only) { start(only); }
  ~LogRecorder() { platform::setLogObserver(nullptr); }
  LogRecorder(const LogRecorder&) = delete;
  LogRecorder& operator=(const LogRecorder&) = delete;

  static void clear() {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().lines.clear();
  }
  // The messages kept so far, oldest first.
  static std::vector<std::string> messages() {
    std::lock_guard<std::mutex> lock(state().mutex);
    std::vector<std::string> texts;
    for (const auto& line : state().lines) texts.push_back(line.second);
    return texts;
  }
  // The messages with their priorities, oldest first.
  static std::vector<std::pair<platform::LogPriority, std::string>> entries() {
    std::lock_guard<std::mutex> lock(state().mutex);
    // Copied while the lock is held, so the caller can walk the result as other threads go on
    // logging.
    return state().lines;
  }
  static int count(const std::string& message) {
    std::lock_guard<std::mutex> lock(state().mutex);
    int found = 0;
    for (const auto& line : state().lines) found += line.second == message ? 1 : 0;
    return found;
  }
  static int count(platform::LogPriority priority, const std::string& message) {
    std::lock_guard<std::mutex> lock(state().mutex);
    int found = 0;
    for (const auto& line : state().lines) found += line.first == priority && line.second == message ? 1 : 0;
    return found;
  }
  static int countStartingWith(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(state().mutex);
    int found = 0;
    // `compare` stops at the end of the line, so a line shorter than the prefix does not match:
    // "ab" against "abc" gives non-zero. An empty prefix counts every line.
    for (const auto& line : state().lines) found += line.second.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    return found;
  }
  static bool containsPrefix(const std::string& prefix) { return countStartingWith(prefix) > 0; }

 private:
  struct State {
    std::mutex mutex;
    std::optional<platform::LogPriority> only;
    std::vector<std::pair<platform::LogPriority, std::string>> lines;
  };
  static State& state() {
    static auto* instance = new State();  // never destroyed: threads may log at exit
    return *instance;
  }
  static void start(std::optional<platform::LogPriority> only) {
    {
      std::lock_guard<std::mutex> lock(state().mutex);
      state().only = only;
      state().lines.clear();
    }
    // Registered after the block has released the mutex, which `observe` locks too, and after the
    // filter is set, so that the first message already meets it.
    platform::setLogObserver(&observe);
  }
  static void observe(platform::LogPriority priority, const char* message) {
    std::lock_guard<std::mutex> lock(state().mutex);
    if (state().only && *state().only != priority) return;
    // The text is copied into a string here, so `message` need only live for this call.
    state().lines.emplace_back(priority, message);
  }
};

}  // namespace risk::testing
