/*
 * The constructor empties a static list and registers a callback that appends to it; count then
 * looks for lines equal in both priority and text. Since the list is shared, two instances must
 * not overlap.
 */
#pragma once
// The log messages written while an instance is alive.
#include <mutex>
#include <string>
#include <vector>

#include "platform/log_capture.h"

namespace risk::coretest {

class LogLines {
 public:
  LogLines() {
    std::lock_guard<std::mutex> lock(mutex());
    // Lines left by an earlier instance would otherwise be counted.
    lines().clear();
    platform::setLogObserver(&observe);
  }
  ~LogLines() { platform::setLogObserver(nullptr); }

  static int count(platform::LogPriority priority, const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex());
    int found = 0;
    for (const auto& line : lines()) found += line.first == priority && line.second == message;
    return found;
  }

 private:
  static void observe(platform::LogPriority priority, const char* message) {
    std::lock_guard<std::mutex> lock(mutex());
    lines().emplace_back(priority, message);
  }
  // Static because the observer is a plain function with no instance to reach.
  static std::mutex& mutex() {
    static std::mutex instance;
    return instance;
  }
  static std::vector<std::pair<platform::LogPriority, std::string>>& lines() {
    static std::vector<std::pair<platform::LogPriority, std::string>> instance;
    return instance;
  }
};

}  // namespace risk::coretest
