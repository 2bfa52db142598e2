// Material of the container family (type 9): one code per virtual-app container product; 10 is
// also a Linux container runtime for Android.
#include "checks/container_material.h"

#include "checks/code_names.h"
#include "events/risk_event.h"

namespace risk {
namespace {

// A code here is the link between a product's name and its rows in the sign table below, so a new
// product needs a row in both under one code. The Android runtimes further down use code 10 as
// well, so a finding of theirs shares that code with "virtualapp", and the runtime text of the
// sign is what tells them apart.
constexpr ShortName kProducts[] = {
    {EVENT_CONTAINER, 3, "parallel_space"},  {EVENT_CONTAINER, 4, "dual_space"},
    {EVENT_CONTAINER, 5, "virtualxposed"},   {EVENT_CONTAINER, 6, "taichi"},
    {EVENT_CONTAINER, 7, "space_magic"},     {EVENT_CONTAINER, 8, "dual_aid"},
    {EVENT_CONTAINER, 10, "virtualapp"},     {EVENT_CONTAINER, 11, "go_multiple"},
    {EVENT_CONTAINER, 12, "super_clone"},    {EVENT_CONTAINER, 13, "multi_accounts"},
    {EVENT_CONTAINER, 14, "duokai"},         {EVENT_CONTAINER, 15, "droidplugin"},
    {EVENT_CONTAINER, 16, "vmos"},           {EVENT_CONTAINER, 17, "x8_sandbox"},
    {EVENT_CONTAINER, 18, "gspace"},         {EVENT_CONTAINER, 19, "gbox"},
    {EVENT_CONTAINER, 20, "blackbox"},       {EVENT_CONTAINER, 21, "twoyi"},
    {EVENT_CONTAINER, 22, "vphonegaga"},     {EVENT_CONTAINER, 23, "multi_app"},
    {EVENT_CONTAINER, 24, "nox_multi_open"}, {EVENT_CONTAINER, 25, "sandvxposed"},
};

using K = ContainerSignKind;
// Products with several builds take one row per package, because a package counts as a whole path
// component or when followed by "-". "com.lbe.parallel" therefore does not cover
// "com.lbe.parallel.intl", and "io.virtualapp" (10) does not claim "io.virtualapp.sandvxposed"
// (25). The nested roots keep their closing slash, so "/data/user/" is not found in
// "/data/user_de/0". An ordinary data directory begins with such a root itself, so the root means
// nesting when it appears again deeper in the path.
constexpr ContainerSign kSigns[] = {
    {K::AppPackage, "com.lbe.parallel", 3},
    {K::AppPackage, "com.lbe.parallel.intl", 3},
    {K::AppPackage, "com.lbe.parallel.intl.arm64", 3},
    {K::AppPackage, "com.parallel.space.lite", 3},
    {K::AppPackage, "com.parallel.space.lite.arm64", 3},
    {K::AppPackage, "com.parallel.space.pro", 3},
    {K::AppPackage, "com.ludashi.dualspace", 4},
    {K::AppPackage, "io.va.exposed", 5},
    {K::AppPackage, "io.va.exposed64", 5},
    {K::AppPackage, "me.weishu.exp", 6},
    {K::AppPackage, "com.qihoo.magic", 7},
    {K::AppPackage, "com.excelliance.dualaid", 8},
    {K::AppPackage, "com.excelliance.kxqp", 8},
    {K::AppPackage, "io.virtualapp", 10},
    {K::AppPackage, "io.virtualapp.addon.arm64", 10},
    {K::Library, "libva++.so", 10},
    {K::Library, "libva-native.so", 10},
    {K::EngineDirectory, "virtual", 10},
    {K::AppPackage, "com.jiubang.commerce.gomultiple", 11},
    {K::AppPackage, "com.polestar.super.clone", 12},
    {K::AppPackage, "com.polestar.multiaccount", 13},
    {K::AppPackage, "com.bly.dkplat", 14},
    {K::AppPackage, "com.morgoo.droidplugin", 15},
    {K::AppPackage, "com.vmos.app", 16},
    {K::AppPackage, "com.vmos.pro", 16},
    {K::AppPackage, "com.vmos.glb", 16},
    {K::AppPackage, "com.x8zs.sandbox", 17},
    {K::AppPackage, "com.gspace.android", 18},
    {K::AppPackage, "com.gbox.android", 19},
    {K::AppPackage, "top.niunaijun.blackbox", 20},
    {K::AppPackage, "top.niunaijun.blackboxa", 20},
    {K::EngineDirectory, "blackbox", 20},
    {K::AppPackage, "io.twoyi", 21},
    {K::AppPackage, "com.vphonegaga.titan", 22},
    {K::AppPackage, "com.waxmoon.ma.gp", 23},
    {K::AppPackage, "com.nox.mopen.app", 24},
    {K::AppPackage, "io.virtualapp.sandvxposed", 25},
    // Guests' data nested like the engine that most containers are built on.
    {K::NestedDataRoot, "/data/data/", 10},
    {K::NestedDataRoot, "/data/user/", 10},
    {K::NestedDataRoot, "/data/user_de/", 10},
};

using R = RuntimeSignKind;
// The first eight rows name a runtime that decides alone. The container files and init's variable
// also occur in containers of other systems, and the Android files on ordinary devices, so neither
// group says enough without the other. "container=" keeps its equals sign to mark the end of the
// variable's name.
constexpr RuntimeSign kRuntimeSigns[] = {
    {R::RuntimeFile, "/system/bin/anboxd", "anbox", 10},
    {R::RuntimeFile, "/dev/anbox_bridge", "anbox", 10},
    {R::RuntimeFile, "/dev/anbox_audio", "anbox", 10},
    {R::RuntimeFile, "/vendor/waydroid.prop", "waydroid", 10},
    {R::RuntimeProperty, "waydroid.host_data_path", "waydroid", 10},
    {R::RuntimeProperty, "waydroid.tools_version", "waydroid", 10},
    {R::RuntimeProperty, "ro.boot.redroid_width", "redroid", 10},
    {R::RuntimeProperty, "ro.boot.redroid_gpu_mode", "redroid", 10},
    {R::LinuxContainerFile, "/.dockerenv", "docker", 10},
    {R::LinuxContainerFile, "/run/.containerenv", "podman", 10},
    {R::InitEnvironment, "container=", "a container engine", 10},
    {R::AndroidSystemFile, "/system/build.prop", "android", 10},
    {R::AndroidSystemFile, "/dev/binder", "android", 10},
};

}  // namespace

// The table points into a constant array with static storage, so callers may keep the pointer and
// must not free it.
ShortNameTable containerProductNames() { return {kProducts, sizeof kProducts / sizeof kProducts[0]}; }

// The count comes from the array's size, so an added row needs no other change here.
ContainerSignTable containerSigns() { return {kSigns, sizeof kSigns / sizeof kSigns[0]}; }

RuntimeSignTable androidContainerRuntimeSigns() {
  return {kRuntimeSigns, sizeof kRuntimeSigns / sizeof kRuntimeSigns[0]};
}

}  // namespace risk
