#include "checks/screen_tool.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/log.h"
#include "platform/unix_listeners.h"

namespace risk {
namespace {

using platform::UnixSocketSource;

// Abstract socket names (shown with a leading '@') that the tools listen on, by prefix: some
// add a session suffix ("@scrcpy_3b1d9a6c", "@screen-sharing-agent-46527").
constexpr ScreenToolSocket kScreenToolSockets[] = {
    {"@scrcpy", "scrcpy"},
    {"@minicap", "minicap"},
    {"@minitouch", "minitouch"},
    {"@stfservice", "stf"},
    {"@stfagent", "stf"},
    {"@screen-sharing-agent", "studio_mirroring"},
};

const char* toolOfSocket(std::string_view name) {
  for (const auto& tool : kScreenToolSockets) {
    if (name.substr(0, std::strlen(tool.namePrefix)) == tool.namePrefix) return tool.shortName;
  }
  return nullptr;
}

bool keepTool(std::string_view name, void* context) {
  const char* tool = toolOfSocket(name);
  if (tool == nullptr) return true;
  *static_cast<std::string*>(context) = tool;
  return false;
}

// The sources in the order they are tried; one that refuses is never asked again, and once both
// have refused the check finds nothing without a system call.
constexpr int kSources = 2;
std::atomic<int> firstSourceLeft{0};

bool isRefusal(int error) {
  return error == EACCES || error == EPERM || error == EPROTONOSUPPORT || error == EAFNOSUPPORT || error == EOPNOTSUPP;
}

const char* nameOf(UnixSocketSource source) { return source == UnixSocketSource::Diag ? "socket diagnosis" : "socket table"; }

}  // namespace

std::string findScreenToolIn(const std::string& socketTable) {
  const char* found = nullptr;
  platform::visitUnixTableNames(socketTable, false, [](std::string_view name, void* context) {
    return (*static_cast<const char**>(context) = toolOfSocket(name)) == nullptr;
  }, &found);
  return found != nullptr ? found : "";
}

ScreenToolTable screenToolSockets() {
  return {kScreenToolSockets, sizeof kScreenToolSockets / sizeof kScreenToolSockets[0]};
}

std::string findScreenTool() {
  for (int index = firstSourceLeft.load(std::memory_order_relaxed); index < kSources; ++index) {
    const auto source = static_cast<UnixSocketSource>(index);
    std::string tool;
    const int error = platform::visitUnixSocketNames(source, &keepTool, &tool);
    if (error == 0) return tool;
    int expected = index;
    if (isRefusal(error) && firstSourceLeft.compare_exchange_strong(expected, index + 1)) {
      LOGW("screen tool check: the %s is refused (%s), not asked again", nameOf(source), std::strerror(error));
    }
  }
  return "";
}

}  // namespace risk
