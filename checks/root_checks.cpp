// Material of the root family (type 8) and step 2. Only Android places count: a Linux
// machine's /bin/su is no superuser binary of a device.
#include <atomic>

#include "checks/check_steps.h"
#include "checks/check_threads.h"
#include "checks/root_checks.h"
#include "events/report_queue.h"
#include "events/risk_event.h"

namespace risk {
namespace {

constexpr uint32_t kTestKeys = 2;
constexpr uint32_t kSuperuser = 3;
constexpr uint32_t kAdbRoot = 5;
constexpr uint32_t kRootManager = 6;
constexpr uint32_t kKernelRoot = 33;

constexpr RootProperty kProperties[] = {
    {"ro.build.tags", TextRule::Contains, "test-keys", kTestKeys},
    {"service.adb.root", TextRule::Equals, "1", kAdbRoot},
    {"ro.secure", TextRule::Equals, "0", kAdbRoot},  // adbd starts as root
    // Root access for apps, for adb, or both.
    {"persist.sys.root_access", TextRule::Equals, "1", kAdbRoot},
    {"persist.sys.root_access", TextRule::Equals, "2", kAdbRoot},
    {"persist.sys.root_access", TextRule::Equals, "3", kAdbRoot},
};
constexpr size_t kAdbRootEntry = 1;

constexpr RootPath kPaths[] = {
    {"/system/bin/su", kSuperuser},
    {"/system/xbin/su", kSuperuser},
    {"/system/sbin/su", kSuperuser},
    {"/sbin/su", kSuperuser},
    {"/su/bin/su", kSuperuser},
    {"/debug_ramdisk/su", kSuperuser},
    {"/vendor/bin/su", kSuperuser},
    {"/product/bin/su", kSuperuser},
    {"/odm/bin/su", kSuperuser},
    {"/system/sd/xbin/su", kSuperuser},
    {"/system/bin/failsafe/su", kSuperuser},
    {"/system/bin/.ext/.su", kSuperuser},
    {"/system/usr/we-need-root/su-backup", kSuperuser},
    {"/system/xbin/daemonsu", kSuperuser},
    {"/system/xbin/sugote", kSuperuser},
    {"/data/local/su", kSuperuser},
    {"/data/local/bin/su", kSuperuser},
    {"/data/local/xbin/su", kSuperuser},
    {"/cache/su", kSuperuser},
    {"/system/app/Superuser.apk", kSuperuser},
    {"/system/app/SuperSU.apk", kSuperuser},
    {"/system/app/SuperSU/SuperSU.apk", kSuperuser},
    {"/system/etc/init.d/99SuperSUDaemon", kSuperuser},
    {"/sbin/.magisk", kRootManager},
    {"/sbin/.core", kRootManager},
    {"/debug_ramdisk/.magisk", kRootManager},
    {"/dev/.magisk.unblock", kRootManager},
    {"/init.magisk.rc", kRootManager},
    {"/cache/.disable_magisk", kRootManager},
    {"/data/adb/magisk", kRootManager},
    {"/data/adb/magisk.db", kRootManager},
    {"/data/adb/magisk.img", kRootManager},
    {"/data/adb/modules", kRootManager},
    {"/data/adb/post-fs-data.d", kRootManager},
    {"/data/adb/service.d", kRootManager},
    {"/data/adb/ksu", kKernelRoot},
    {"/data/adb/ksud", kKernelRoot},
    {"/data/adb/ap", kKernelRoot},
    {"/data/adb/apd", kKernelRoot},
    {"/data/adb/kpatch", kKernelRoot},
};

constexpr RootPackage kPackages[] = {
    {"com.noshufou.android.su", kSuperuser},
    {"com.noshufou.android.su.elite", kSuperuser},
    {"eu.chainfire.supersu", kSuperuser},
    {"com.koushikdutta.superuser", kSuperuser},
    {"com.thirdparty.superuser", kSuperuser},
    {"com.yellowes.su", kSuperuser},
    {"com.topjohnwu.magisk", kSuperuser},
    {"me.weishu.kernelsu", kSuperuser},
    {"me.bmax.apatch", kSuperuser},
    {"com.kingroot.kinguser", kSuperuser},
    {"com.kingo.root", kSuperuser},
    {"com.smedialink.oneclickroot", kSuperuser},
    {"com.zhiqupk.root.global", kSuperuser},
    {"com.alephzain.framaroot", kSuperuser},
};

constexpr RootMountSign kMountSigns[] = {
    {MountField::Source, TextRule::Equals, "magisk", kRootManager},
    {MountField::MountPoint, TextRule::Contains, "/.magisk", kRootManager},
    {MountField::Source, TextRule::Equals, "KSU", kKernelRoot},
    {MountField::Source, TextRule::Equals, "APatch", kKernelRoot},
};

constexpr RootMappingSign kMappingSigns[] = {
    {"magisk", kRootManager},
    {"zygisk", kRootManager},
};

std::atomic<bool> watcherStarted{false};

}  // namespace

MaterialTable<RootProperty> rootProperties() { return tableOf(kProperties); }
MaterialTable<RootPath> rootPaths() { return tableOf(kPaths); }
MaterialTable<RootPackage> superuserPackages() { return tableOf(kPackages); }
MaterialTable<RootMountSign> rootMountSigns() { return tableOf(kMountSigns); }
MaterialTable<RootMappingSign> rootMappingSigns() { return tableOf(kMappingSigns); }
const RootProperty& adbRootProperty() { return kProperties[kAdbRootEntry]; }

void runRootChecks() {
  const RootFindings findings = findRootTraces();
  for (const RootTrace& trace : findings.traces) reportEvent(EVENT_ROOT, trace.code, trace.text.c_str());
  if (!findings.adbRootOn && !watcherStarted.exchange(true)) {
    startCheckThread(&runRootWatcher, CheckThreadKind::Watch);
  }
}

}  // namespace risk
