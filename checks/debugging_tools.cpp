/*
 * Holds the table of debugging tools and finds a tool by its server's process name or port. The
 * lookups return pointers into the table, and the row order also gives the index that the debugger
 * watch turns into finding bits. The short names for reports are derived from the same rows at
 * compile time, so the two lists cannot drift apart.
 */
#include "checks/debugging_tools.h"

#include <array>
#include <utility>

#include "checks/code_names.h"
#include "events/risk_event.h"

namespace risk {
namespace {

constexpr DebuggingTool kTools[] = {
    {12, "gdbserver", {"gdbserver", "gdbserver64", nullptr}, {5039, 0}},
    {13, "frida", {"frida-server", nullptr, nullptr}, {27042, 0}},
    {14, "ida", {"android_server", "android_server64", nullptr}, {23946, 0}},
    {15, "lldb", {"lldb-server", nullptr, nullptr}, {0, 0}},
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
  // Port 0 fills unused places in the table and would otherwise match the first tool.
  if (port == 0) return nullptr;
  for (const DebuggingTool& tool : kTools) {
    for (uint16_t toolPort : tool.ports) {
      if (toolPort == port) return &tool;
    }
  }
  return nullptr;
}

}  // namespace risk
