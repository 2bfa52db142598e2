// Prints the library's own code tables as one JSON object, so that the reference server and
// its console name failure codes, event types and framework short names as the library does.
#include <cstddef>
#include <cstdio>
#include <string>

#include "common/failure_codes.h"
#include "common/json.h"
#include "events/framework_names.h"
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

risk::json::Value frameworkNames() {
  risk::json::Value list = risk::json::Value::array();
  size_t count = 0;
  const risk::ShortName* names = risk::frameworkShortNames(&count);
  for (size_t i = 0; i < count; ++i) {
    list.push_back({{"type", names[i].type}, {"code", names[i].code}, {"name", names[i].name}});
  }
  return list;
}

}  // namespace

int main() {
  const risk::json::Value tables = {
      {"failureCodes", failureCodes()}, {"eventTypes", eventTypes()}, {"frameworkNames", frameworkNames()}};
  const std::string text = risk::json::dump(tables) + "\n";
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
}
