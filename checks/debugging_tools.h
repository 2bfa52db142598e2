#pragma once
// Material of the debugging and instrumentation tools (type 1, codes 12 to 15): the names their
// server processes run under and the ports they usually listen on.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace risk {

struct DebuggingTool {
  uint32_t code;
  const char* shortName;
  const char* processNames[3];  // null after the last
  uint16_t ports[2];            // 0 after the last
};

struct DebuggingTools {
  const DebuggingTool* entries;
  size_t count;
};

DebuggingTools debuggingTools();

// The tool whose server a process of that name (as /proc/<pid>/comm gives it, at most 15
// bytes) is; null for any other name.
const DebuggingTool* toolOfProcessName(std::string_view name);
// The tool that usually listens on `port`; null for any other port.
const DebuggingTool* toolOfPort(unsigned port);

}  // namespace risk
