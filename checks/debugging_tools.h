#pragma once
// Material of the debugging and instrumentation tools (type 1, codes 12 to 15): the names their
// server processes run under and, for the tools whose server can be told by its answer, the port
// it usually listens on with the greeting it answers and how. A port alone tells nothing: any
// program may listen there.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace risk {

struct DebuggingTool {
  uint32_t code;
  const char* shortName;
  const char* processNames[3];  // null after the last
  uint16_t port;                // 0: the tool is not looked for by its port
  std::string_view probe;       // sent once connected
  std::string_view answers[2];  // beginnings of the tool's answer; empty after the last
  const char* answerMeaning;    // for the report
};

struct DebuggingTools {
  const DebuggingTool* entries;
  size_t count;
};

DebuggingTools debuggingTools();

// The tool whose server a process of that name (as /proc/<pid>/comm gives it, at most 15
// bytes) is; null for any other name.
const DebuggingTool* toolOfProcessName(std::string_view name);
// The tool looked for on `port`; null for any other port.
const DebuggingTool* toolOfPort(unsigned port);
// True when `answer` begins as the tool answers its probe.
bool answersAsTool(const DebuggingTool& tool, std::string_view answer);
// The bytes of an answer that tell it.
size_t answerBytes(const DebuggingTool& tool);

}  // namespace risk
