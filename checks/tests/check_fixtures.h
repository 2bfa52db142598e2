#pragma once
// What the check tests share: a recorder of the events the checks report, temporary
// directories, a device root and a run under an unprivileged user.
#include <sys/types.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "events/event_list.h"
#include "events/report_queue.h"

namespace risk::testing {

struct SeenEvent {
  uint32_t type;
  uint32_t code;
  std::string text;
};

// Takes the events reported while it exists (on the reporting thread: the tests start no
// report queue).
class EventRecorder : public EventList {
 public:
  EventRecorder() : EventList(nullptr) { setEventConsumer(this); }
  ~EventRecorder() override { clearEventConsumer(this); }

  std::vector<SeenEvent> ofType(uint32_t type) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<SeenEvent> found;
    for (const SeenEvent& event : seen_) {
      if (event.type == type) found.push_back(event);
    }
    return found;
  }

 protected:
  void onEvent(uint32_t type, uint32_t code, const char* text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.push_back({type, code, text != nullptr ? text : ""});
  }

 private:
  mutable std::mutex mutex_;
  std::vector<SeenEvent> seen_;
};

// A fresh directory, removed with everything in it at the end of the scope.
class TempDirectory {
 public:
  TempDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "risk-checks-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDirectory() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  const std::string& path() const { return path_; }

  // Writes `content` to the file at `relative`, making its directories.
  std::string write(const std::string& relative, const std::string& content) const {
    const std::filesystem::path file = std::filesystem::path(path_) / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    return file.string();
  }

 private:
  std::string path_;
};

// A temporary directory that stands for "/" (RISK_FS_ROOT) while it exists.
class DeviceRoot : public TempDirectory {
 public:
  DeviceRoot() {
    if (!path().empty()) ::setenv("RISK_FS_ROOT", path().c_str(), 1);
  }
  ~DeviceRoot() { ::unsetenv("RISK_FS_ROOT"); }
};

// The system properties are the lines of a temporary file while it exists.
class PropertyFile : public TempDirectory {
 public:
  explicit PropertyFile(const std::string& lines) {
    ::setenv("RISK_SYSTEM_PROPERTIES", write("system.properties", lines).c_str(), 1);
  }
  ~PropertyFile() { ::unsetenv("RISK_SYSTEM_PROPERTIES"); }
};

constexpr uid_t kNobody = 65534;

// Runs `body` in a child process whose user and group are `kNobody`, with no supplementary
// groups; its result is the child's exit status (-1 when the child did not end normally).
inline int runAsNobody(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0) {
      ::_exit(125);
    }
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace risk::testing
