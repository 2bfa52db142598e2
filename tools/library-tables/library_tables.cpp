// Prints the library's own code tables as one JSON object, so that the reference server and
// its console name failure codes, event types and framework short names as the library does.
#include <cstddef>
#include <cstdio>
#include <string>

#include "common/failure_codes.h"
#include "common/json.h"
#include "checks/code_names.h"
#include "events/risk_event.h"

namespace {

risk::json::Value failureCodes() {
  risk::json::Value list = risk::json::Value::array();
  for (const risk::FailureCode& entry : risk::kFailureCodes) {
    list.push_back({{"code", entry.code}, {"name", entry.name}, {"text", entry.text}});
  }
  return list;
}

risk::json::Value eventTypes() {
  risk::json::Value list = risk::json::Value::array();
  for (const risk::EventTypeInfo& entry : risk::kEventTypes) {
    list.push_back({{"type", entry.type}, {"name", entry.name}, {"meaning", entry.meaning}});
  }
  return list;
}

risk::json::Value eventCodes() {
  risk::json::Value list = risk::json::Value::array();
  for (const risk::EventCodeInfo& entry : risk::kEventCodes) {
    list.push_back({{"type", entry.type}, {"code", entry.code}, {"meaning", entry.meaning}});
  }
  return list;
}

void appendNames(risk::json::Value& list, const risk::ShortNameTable& table) {
  for (size_t i = 0; i < table.count; ++i) {
    const risk::ShortName& entry = table.entries[i];
    list.push_back({{"type", entry.type}, {"code", entry.code}, {"name", entry.name}});
  }
}

// The names the event list collects: hooking frameworks and unpacking tools.
risk::json::Value frameworkNames() {
  risk::json::Value list = risk::json::Value::array();
  appendNames(list, risk::hookFrameworkNames());
  appendNames(list, risk::unpackingToolNames());
  return list;
}

// Every code the checks report under a name of its own: the frameworks and tools, the debugging
// tools, the emulator families and the container products.
risk::json::Value codeNames() {
  risk::json::Value list = frameworkNames();
  appendNames(list, risk::debuggingToolNames());
  appendNames(list, risk::emulatorFamilyNames());
  appendNames(list, risk::containerProductNames());
  return list;
}

}  // namespace

int main() {
  const risk::json::Value tables = {
      {"failureCodes", failureCodes()}, {"eventTypes", eventTypes()}, {"frameworkNames", frameworkNames()},
      {"codeNames", codeNames()}, {"eventCodes", eventCodes()}};
  const std::string text = risk::json::dump(tables) + "\n";
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
