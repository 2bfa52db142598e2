#include "events/framework_names.h"

#include "events/risk_event.h"

namespace risk {
namespace {

// The environment checks own the codes: each check that reports a framework family or an
// unpacking tool adds its code and short name here. Until they land, the table holds the
// detection routes and tools whose codes are fixed already.
constexpr ShortName kShortNames[] = {
    {EVENT_HOOK, 37, "analysis_app"},
    {EVENT_HOOK, 38, "runtime_inject"},
    {EVENT_HOOK, 40, "wx_system_lib"},
    {EVENT_HOOK, 50, "framework_marker"},
    {EVENT_DUMP, 2, "unpacker_a"},
    {EVENT_DUMP, 3, "unpacker_b"},
    {EVENT_DUMP, 4, "unpacker_c"},
};

}  // namespace

const char* frameworkShortName(uint32_t type, uint32_t code) {
  for (const ShortName& entry : kShortNames) {
    if (entry.type == type && entry.code == code) return entry.name;
  }
  return nullptr;
}

const ShortName* frameworkShortNames(size_t* count) {
  *count = sizeof kShortNames / sizeof kShortNames[0];
  return kShortNames;
}

}  // namespace risk
