// Material of the hooking-framework family (type 5).
#include "checks/code_names.h"
#include "events/risk_event.h"

namespace risk {
namespace {

constexpr ShortName kNames[] = {
    {EVENT_HOOK, 37, "analysis_app"},
    {EVENT_HOOK, 38, "runtime_inject"},
    {EVENT_HOOK, 40, "wx_system_lib"},
    {EVENT_HOOK, 50, "framework_marker"},
};

}  // namespace

ShortNameTable hookFrameworkNames() { return {kNames, sizeof kNames / sizeof kNames[0]}; }

}  // namespace risk
