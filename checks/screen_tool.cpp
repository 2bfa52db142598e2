/*
 * Looks for a screen tool by the name of the local socket it listens on. The kernel's socket table
 * is read into one string, each line is cut down to its path column, and the path is compared with
 * a fixed list of prefixes. The first line that matches decides the answer. Matching takes plain
 * text, so it also works on a table from elsewhere, and a table that cannot be opened gives the
 * same "" as one without a tool.
 */
#include "checks/screen_tool.h"

#include <fcntl.h>

#include <cstring>

#include "platform/syscall.h"
#include "common/unique_fd.h"

namespace risk {
namespace {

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

constexpr size_t kMaxTableBytes = 4 << 20;  // bounds the read of a huge table

// The socket path: the eighth column, present only for named sockets.
std::string socketPath(const std::string& line) {
  size_t position = 0;
  // Skips seven columns, the last being the inode. An unnamed socket's line ends there, so the
  // search for the next space fails and the result is "".
  for (int column = 0; column < 7; ++column) {
    position = line.find_first_not_of(' ', position);
    if (position == std::string::npos) return "";
    position = line.find(' ', position);
    if (position == std::string::npos) return "";
  }
  position = line.find_first_not_of(' ', position);
  return position == std::string::npos ? "" : line.substr(position);
}

const char* toolOfSocket(const std::string& path) {
  for (const auto& tool : kScreenToolSockets) {
    // Matches at the start only. "@scrcpy_3b1d9a6c" gives "scrcpy", while an empty or shorter path
    // never equals a prefix.
    if (path.compare(0, std::strlen(tool.namePrefix), tool.namePrefix) == 0) return tool.shortName;
  }
  return nullptr;
}

std::string readTable(const char* path) {
  std::string text;
  UniqueFd fd(sys::open(path, O_RDONLY | O_CLOEXEC), &sys::close);
  if (!fd) return text;
  char buffer[4096];
  for (;;) {
    const ssize_t count = sys::read(fd.get(), buffer, sizeof buffer);
    // A chunk that would pass the bound is dropped whole, so the text stays within 4 MiB.
    if (count <= 0 || text.size() + static_cast<size_t>(count) > kMaxTableBytes) break;
    text.append(buffer, static_cast<size_t>(count));
  }
  return text;
}

}  // namespace

std::string findScreenToolIn(const std::string& socketTable) {
  size_t start = 0;
  while (start < socketTable.size()) {
    size_t end = socketTable.find('\n', start);
    // The last line may lack its newline; start then moves past the size and ends the loop.
    if (end == std::string::npos) end = socketTable.size();
    std::string line = socketTable.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (const char* tool = toolOfSocket(socketPath(line))) return tool;
    start = end + 1;
  }
  return "";
}

ScreenToolTable screenToolSockets() {
  return {kScreenToolSockets, sizeof kScreenToolSockets / sizeof kScreenToolSockets[0]};
}

std::string findScreenTool() { return findScreenToolIn(readTable("/proc/net/unix")); }

}  // namespace risk
