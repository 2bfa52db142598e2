#include "checks/debugging_tools.h"

#include <array>
#include <utility>

#include "checks/code_names.h"
#include "events/risk_event.h"

namespace risk {
namespace {

using namespace std::string_view_literals;

constexpr DebuggingTool kTools[] = {
    // The remote protocol: a packet "$qSupported#37" (after an acknowledgement) is acknowledged
    // with "+" (or answered with "$" in no-acknowledgement mode).
    {12, "gdbserver", {"gdbserver", "gdbserver64", nullptr}, 5039, "+$qSupported#37"sv, {"+"sv, "$"sv},
     "remote protocol acknowledged"},
    // Its server speaks D-Bus: a client's NUL and "AUTH" without a mechanism is answered with
    // the mechanisms it offers, "REJECTED ...".
    {13, "frida", {"frida-server", nullptr, nullptr}, 27042, "\0AUTH\r\n"sv, {"REJECTED"sv, {}},
     "D-Bus AUTH rejected"},
    // Its server's protocol gives no greeting that tells it from another program: by its
    // process only.
    {14, "ida", {"android_server", "android_server64", nullptr}, 0, {}, {{}, {}}, nullptr},
    {15, "lldb", {"lldb-server", nullptr, nullptr}, 0, {}, {{}, {}}, nullptr},
};

template <size_t... Index>
constexpr std::array<ShortName, sizeof...(Index)> namesOf(std::index_sequence<Index...>) {
  return {{{EVENT_DEBUG, kTools[Index].code, kTools[Index].shortName}...}};
}

constexpr auto kNames = namesOf(std::make_index_sequence<sizeof kTools / sizeof kTools[0]>());

// The kernel keeps the first 15 bytes of a process's name.
constexpr size_t kProcessNameBytes = 15;

// Cuts the table's name as the kernel does: "android_server64" has 16 bytes and is shown as
// "android_server6".
bool sameProcessName(std::string_view shown, std::string_view name) {
  return shown == name.substr(0, kProcessNameBytes);
}

}  // namespace

DebuggingTools debuggingTools() { return {kTools, sizeof kTools / sizeof kTools[0]}; }

ShortNameTable debuggingToolNames() { return {kNames.data(), kNames.size()}; }

const DebuggingTool* toolOfProcessName(std::string_view name) {
  if (name.empty()) return nullptr;
  for (const DebuggingTool& tool : kTools) {
    for (const char* processName : tool.processNames) {
      if (processName != nullptr && sameProcessName(name, processName)) return &tool;
    }
  }
  return nullptr;
}

const DebuggingTool* toolOfPort(unsigned port) {
  if (port == 0) return nullptr;
  for (const DebuggingTool& tool : kTools) {
    if (tool.port == port) return &tool;
  }
  return nullptr;
}

bool answersAsTool(const DebuggingTool& tool, std::string_view answer) {
  for (std::string_view beginning : tool.answers) {
    if (!beginning.empty() && answer.substr(0, beginning.size()) == beginning) return true;
  }
  return false;
}

size_t answerBytes(const DebuggingTool& tool) {
  size_t bytes = 0;
  for (std::string_view beginning : tool.answers) bytes = beginning.size() > bytes ? beginning.size() : bytes;
  return bytes;
}

}  // namespace risk
