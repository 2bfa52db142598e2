// Material of the root family (type 8) and step 2. Only Android places count: a Linux
// machine's /bin/su is no superuser binary of a device.
// Codes: 2 test keys, 3 superuser binary or package, 5 debugging bridge as root or root-access
// setting, 6 systemless root manager, 9 root hidden from the application, 33 kernel-based root.
#include <atomic>

#include "checks/check_steps.h"
#include "checks/check_threads.h"
#include "checks/root_checks.h"
#include "events/report_queue.h"
#include "events/risk_event.h"

namespace risk {
namespace {

// CODE NAME=VALUE (the value itself) or CODE NAME~VALUE (a value containing it).
constexpr char kProperties[] =
    "2 ro.build.tags~test-keys\n"
    "5 service.adb.root=1\n"
    "5 ro.secure=0\n"  // adbd starts as root
    // Root access for apps, for adb, or both.
    "5 persist.sys.root_access=1\n"
    "5 persist.sys.root_access=2\n"
    "5 persist.sys.root_access=3\n";

// CODE PATH: a file or directory there.
constexpr char kPaths[] =
    "3 /system/bin/su\n"
    "3 /system/xbin/su\n"
    "3 /system/sbin/su\n"
    "3 /sbin/su\n"
    "3 /su/bin/su\n"
    "3 /debug_ramdisk/su\n"
    "3 /vendor/bin/su\n"
    "3 /product/bin/su\n"
    "3 /odm/bin/su\n"
    "3 /system/sd/xbin/su\n"
    "3 /system/bin/failsafe/su\n"
    "3 /system/bin/.ext/.su\n"
    "3 /system/usr/we-need-root/su-backup\n"
    "3 /system/xbin/daemonsu\n"
    "3 /system/xbin/sugote\n"
    "3 /data/local/su\n"
    "3 /data/local/bin/su\n"
    "3 /data/local/xbin/su\n"
    "3 /cache/su\n"
    "3 /system/app/Superuser.apk\n"
    "3 /system/app/SuperSU.apk\n"
    "3 /system/app/SuperSU/SuperSU.apk\n"
    "3 /system/etc/init.d/99SuperSUDaemon\n"
    "6 /sbin/.magisk\n"
    "6 /sbin/.core\n"
    "6 /debug_ramdisk/.magisk\n"
    "6 /dev/.magisk.unblock\n"
    "6 /init.magisk.rc\n"
    "6 /cache/.disable_magisk\n"
    "6 /data/adb/magisk\n"
    "6 /data/adb/magisk.db\n"
    "6 /data/adb/magisk.img\n"
    "6 /data/adb/modules\n"
    "6 /data/adb/post-fs-data.d\n"
    "6 /data/adb/service.d\n"
    "33 /data/adb/ksu\n"
    "33 /data/adb/ksud\n"
    "33 /data/adb/ap\n"
    "33 /data/adb/apd\n"
    "33 /data/adb/kpatch\n";

// CODE PACKAGE.
constexpr char kPackages[] =
    "3 com.noshufou.android.su\n"
    "3 com.noshufou.android.su.elite\n"
    "3 eu.chainfire.supersu\n"
    "3 com.koushikdutta.superuser\n"
    "3 com.thirdparty.superuser\n"
    "3 com.yellowes.su\n"
    "3 com.topjohnwu.magisk\n"
    "3 me.weishu.kernelsu\n"
    "3 me.bmax.apatch\n"
    "3 com.kingroot.kinguser\n"
    "3 com.kingo.root\n"
    "3 com.smedialink.oneclickroot\n"
    "3 com.zhiqupk.root.global\n"
    "3 com.alephzain.framaroot\n";

// CODE source=TEXT, source~TEXT, point=TEXT or point~TEXT: a mount's source or mount point, the
// text itself or containing it.
constexpr char kMounts[] =
    "6 source=magisk\n"
    "6 point~/.magisk\n"
    "33 source=KSU\n"
    "33 source=APatch\n";

// CODE TEXT: a mapped file whose path contains it.
constexpr char kMappings[] =
    "6 magisk\n"
    "6 zygisk\n";

// CODE NAME: a read-only property that hiding modules rewrite in the property area after boot, to
// make an unlocked or rooted device read as locked and stock.
constexpr char kReadOnlyProperties[] =
    "9 ro.debuggable\n"
    "9 ro.secure\n"
    "9 ro.build.type\n"
    "9 ro.build.tags\n"
    "9 ro.build.selinux\n"
    "9 ro.boot.verifiedbootstate\n"
    "9 ro.boot.flash.locked\n"
    "9 ro.boot.vbmeta.device_state\n"
    "9 ro.boot.veritymode\n"
    "9 ro.boot.warranty_bit\n"
    "9 ro.warranty_bit\n"
    "9 ro.vendor.boot.warranty_bit\n"
    "9 ro.vendor.warranty_bit\n"
    "9 ro.boot.mode\n"
    "9 ro.bootmode\n";

constexpr RootMaterial kMaterial = {kProperties, kPaths, kPackages, kMounts, kMappings, kReadOnlyProperties};

std::atomic<bool> watcherStarted{false};

}  // namespace

const RootMaterial& rootMaterial() { return kMaterial; }

void runRootChecks() {
  const RootFindings findings = findRootTraces();
  for (const RootTrace& trace : findings.traces) reportEvent(EVENT_ROOT, trace.code, trace.text.c_str());
  if (!findings.adbRootOn && rootWatcherNeeded() && !watcherStarted.exchange(true)) {
    startCheckThread(&runRootWatcher, CheckThreadKind::Watch, kRootWatcherThreadName);
  }
}

}  // namespace risk
