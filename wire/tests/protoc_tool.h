#pragma once
// Runs protoc (an independent protobuf implementation) over the envelope schema.
#include <cstdio>
#include <string>

#include "testing/tool_process.h"

namespace risk::test {

// protoc <arguments> with `input` on standard input.
inline ToolResult runProtocCommand(const std::string& arguments, const std::string& input) {
  TempFile in(input);
  return runShellCommand(std::string(RISK_PROTOC) + " " + arguments + " < " + in.path() + " 2>/dev/null");
}

// protoc <mode> over our schema; mode is e.g. "--decode=KeyValueSet".
inline ToolResult runProtoc(const std::string& mode, const std::string& input) {
  return runProtocCommand(mode + " --proto_path=" + RISK_WIRE_PROTO_DIR + " envelope.proto", input);
}

// protoc's schema-less reading: field numbers and raw values only.
inline ToolResult decodeRaw(const std::string& bytes) {
  return runProtocCommand("--decode_raw", bytes);
}

// Text-format bytes literal of `bytes`: every byte as an octal escape.
inline std::string textBytes(const std::string& bytes) {
  std::string out = "\"";
  char escape[5];
  for (unsigned char c : bytes) {
    std::snprintf(escape, sizeof escape, "\\%03o", c);
    out += escape;
  }
  return out + "\"";
}

}  // namespace risk::test
