// Material of the unpacking-tool family (type 6, codes 2 to 4).
#include "checks/unpacking_tools.h"

#include "checks/code_names.h"
#include "events/risk_event.h"

namespace risk {
namespace {

constexpr ShortName kNames[] = {
    {EVENT_DUMP, 2, "youpk"},
    {EVENT_DUMP, 3, "fart"},
    {EVENT_DUMP, 4, "blackdex"},
};

using Kind = UnpackingTrace::Kind;

constexpr UnpackingTrace kTraces[] = {
    {Kind::DataEntry, 2, "unpacker"},  // where it writes the dumped code
    {Kind::JavaClass, 2, "cn.youlor.Unpacker"},
    {Kind::DataEntry, 3, "fart"},
    // The unpacker's own entry class (github.com/CodingGay/BlackDex, Bcore/.../BlackDexCore.java).
    // Not the engine's BlackBoxCore beside it: that engine also runs plain virtual-app containers,
    // which the container checks report (9, 20), and an app inside one is not being unpacked.
    {Kind::JavaClass, 4, "top.niunaijun.blackbox.BlackDexCore"},
};

}  // namespace

ShortNameTable unpackingToolNames() { return {kNames, sizeof kNames / sizeof kNames[0]}; }

UnpackingTraces unpackingTraces() { return {kTraces, sizeof kTraces / sizeof kTraces[0]}; }

}  // namespace risk
