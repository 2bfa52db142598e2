// Material of the emulator family (type 3): a short name per emulator product and the signs
// each product leaves in files, devices, kernel modules, drivers and system properties. Only
// Android signs decide: a virtual machine's hypervisor alone makes no emulator.
#include "checks/check_steps.h"
#include "checks/code_names.h"
#include "checks/emulator_checks.h"
#include "events/report_queue.h"
#include "events/risk_event.h"

namespace risk {
namespace {

constexpr uint32_t kAndroidEmulator = 1;
constexpr uint32_t kGenymotion = 2;
constexpr uint32_t kBlueStacks = 3;
constexpr uint32_t kNox = 4;
constexpr uint32_t kMuMu = 5;
constexpr uint32_t kLdPlayer = 6;
constexpr uint32_t kMemu = 7;
constexpr uint32_t kTiantian = 16;
constexpr uint32_t kDroid4x = 18;
constexpr uint32_t kAndy = 19;
constexpr uint32_t kWindroy = 20;
constexpr uint32_t kITools = 21;
constexpr uint32_t kAmiDuos = 22;
constexpr uint32_t kAndroidX86 = 23;
constexpr uint32_t kWindowsSubsystem = 24;

constexpr ShortName kNames[] = {
    {EVENT_EMULATOR, kAndroidEmulator, "android_emulator"},
    {EVENT_EMULATOR, kGenymotion, "genymotion"},
    {EVENT_EMULATOR, kBlueStacks, "bluestacks"},
    {EVENT_EMULATOR, kNox, "nox"},
    {EVENT_EMULATOR, kMuMu, "mumu"},
    {EVENT_EMULATOR, kLdPlayer, "ldplayer"},
    {EVENT_EMULATOR, kMemu, "memu"},
    {EVENT_EMULATOR, kTiantian, "tiantian"},
    {EVENT_EMULATOR, kDroid4x, "droid4x"},
    {EVENT_EMULATOR, kAndy, "andy"},
    {EVENT_EMULATOR, kWindroy, "windroy"},
    {EVENT_EMULATOR, kITools, "itools"},
    {EVENT_EMULATOR, kAmiDuos, "amiduos"},
    {EVENT_EMULATOR, kAndroidX86, "android_x86"},
    {EVENT_EMULATOR, kWindowsSubsystem, "windows_subsystem"},
};

using S = SignSource;
using M = SignMatch;
using W = SignWeight;

constexpr EmulatorSign kSigns[] = {
    // The SDK's emulator (goldfish and ranchu boards).
    {kAndroidEmulator, S::Property, "ro.kernel.qemu", M::Equals, "1", W::Decisive},
    {kAndroidEmulator, S::Property, "ro.boot.qemu", M::Equals, "1", W::Decisive},
    {kAndroidEmulator, S::Property, "ro.hardware", M::Equals, "goldfish", W::Decisive},
    {kAndroidEmulator, S::Property, "ro.hardware", M::Equals, "ranchu", W::Decisive},
    {kAndroidEmulator, S::Property, "ro.product.model", M::Prefix, "Android SDK built for", W::Decisive},
    {kAndroidEmulator, S::Property, "ro.product.model", M::Prefix, "sdk_gphone", W::Decisive},
    {kAndroidEmulator, S::Property, "init.svc.qemu-props", M::Present, "", W::Decisive},
    {kAndroidEmulator, S::Property, "ro.product.device", M::Prefix, "generic", W::Supporting},
    {kAndroidEmulator, S::Property, "ro.product.manufacturer", M::Equals, "unknown", W::Supporting},
    {kAndroidEmulator, S::Path, "/dev/qemu_pipe", M::Present, "", W::Decisive},
    {kAndroidEmulator, S::Path, "/dev/goldfish_pipe", M::Present, "", W::Decisive},
    {kAndroidEmulator, S::Path, "/dev/socket/qemud", M::Present, "", W::Decisive},
    {kAndroidEmulator, S::Path, "/system/bin/qemu-props", M::Present, "", W::Decisive},
    {kAndroidEmulator, S::Path, "/sys/qemu_trace", M::Present, "", W::Supporting},
    {kAndroidEmulator, S::Path, "/system/lib/libc_malloc_debug_qemu.so", M::Present, "", W::Supporting},
    {kAndroidEmulator, S::Driver, "goldfish", M::Prefix, "", W::Supporting},
    // Genymotion (VirtualBox guests).
    {kGenymotion, S::Property, "ro.product.manufacturer", M::Equals, "Genymotion", W::Decisive},
    {kGenymotion, S::Property, "ro.genymotion.version", M::Present, "", W::Decisive},
    {kGenymotion, S::Path, "/dev/socket/genyd", M::Present, "", W::Decisive},
    {kGenymotion, S::Path, "/dev/socket/baseband_genyd", M::Present, "", W::Decisive},
    {kGenymotion, S::Path, "/system/bin/genymotion-vbox-sf", M::Present, "", W::Decisive},
    {kGenymotion, S::Property, "ro.hardware", M::Equals, "vbox86", W::Supporting},
    {kGenymotion, S::Property, "ro.product.device", M::Equals, "vbox86p", W::Supporting},
    {kGenymotion, S::Path, "/system/bin/androVM-prop", M::Present, "", W::Supporting},
    {kGenymotion, S::Module, "vboxguest", M::Equals, "", W::Hypervisor},
    {kGenymotion, S::Module, "vboxsf", M::Equals, "", W::Hypervisor},
    {kGenymotion, S::Path, "/dev/vboxguest", M::Present, "", W::Hypervisor},
    {kGenymotion, S::Path, "/dev/vboxuser", M::Present, "", W::Hypervisor},
    // BlueStacks.
    {kBlueStacks, S::Path, "/data/.bluestacks.prop", M::Present, "", W::Decisive},
    {kBlueStacks, S::Path, "/mnt/windows/BstSharedFolder", M::Present, "", W::Decisive},
    {kBlueStacks, S::Path, "/sdcard/windows/BstSharedFolder", M::Present, "", W::Decisive},
    {kBlueStacks, S::Path, "/boot/bstmods", M::Present, "", W::Decisive},
    // Nox.
    {kNox, S::Path, "/system/bin/nox-prop", M::Present, "", W::Decisive},
    {kNox, S::Path, "/system/bin/noxd", M::Present, "", W::Decisive},
    {kNox, S::Path, "/system/bin/nox-vbox-sf", M::Present, "", W::Decisive},
    {kNox, S::Path, "/system/lib/libnoxd.so", M::Present, "", W::Decisive},
    {kNox, S::Path, "/system/lib/libnoxspeedup.so", M::Present, "", W::Decisive},
    {kNox, S::Path, "/init.nox.rc", M::Present, "", W::Decisive},
    {kNox, S::Path, "/fstab.nox", M::Present, "", W::Decisive},
    {kNox, S::Path, "/ueventd.nox.rc", M::Present, "", W::Decisive},
    {kNox, S::Property, "ro.hardware", M::Equals, "nox", W::Decisive},
    {kNox, S::Property, "init.svc.noxd", M::Present, "", W::Decisive},
    {kNox, S::Property, "persist.nox.simulator_version", M::Present, "", W::Decisive},
    // MuMu.
    {kMuMu, S::Path, "/system/bin/nemuVM-prop", M::Present, "", W::Decisive},
    {kMuMu, S::Path, "/system/lib/libnemuVMprop.so", M::Present, "", W::Decisive},
    {kMuMu, S::Path, "/system/bin/mount.nemusf", M::Present, "", W::Decisive},
    {kMuMu, S::Path, "/system/bin/nemuinput", M::Present, "", W::Decisive},
    {kMuMu, S::Path, "/system/etc/mumu-configs", M::Present, "", W::Decisive},
    // LDPlayer.
    {kLdPlayer, S::Path, "/system/bin/ldinit", M::Present, "", W::Decisive},
    {kLdPlayer, S::Path, "/system/bin/ldmountsf", M::Present, "", W::Decisive},
    {kLdPlayer, S::Path, "/system/lib/libldutils.so", M::Present, "", W::Decisive},
    {kLdPlayer, S::Path, "/system/priv-app/ldAppStore", M::Present, "", W::Decisive},
    // MEmu.
    {kMemu, S::Path, "/system/bin/microvirt-prop", M::Present, "", W::Decisive},
    {kMemu, S::Path, "/system/bin/microvirtd", M::Present, "", W::Decisive},
    {kMemu, S::Path, "/system/bin/microvirt-vbox-sf", M::Present, "", W::Decisive},
    {kMemu, S::Path, "/system/bin/microvirt_setprop", M::Present, "", W::Decisive},
    {kMemu, S::Property, "init.svc.microvirtd", M::Present, "", W::Decisive},
    // Tiantian.
    {kTiantian, S::Path, "/system/bin/ttVM-prop", M::Present, "", W::Decisive},
    {kTiantian, S::Path, "/init.ttVM_x86.rc", M::Present, "", W::Decisive},
    {kTiantian, S::Path, "/ueventd.ttVM_x86.rc", M::Present, "", W::Decisive},
    {kTiantian, S::Path, "/fstab.ttVM_x86", M::Present, "", W::Decisive},
    {kTiantian, S::Property, "ro.hardware", M::Equals, "ttVM_x86", W::Decisive},
    // Droid4X.
    {kDroid4x, S::Path, "/system/bin/droid4x", M::Present, "", W::Decisive},
    {kDroid4x, S::Path, "/system/bin/droid4x-prop", M::Present, "", W::Decisive},
    {kDroid4x, S::Path, "/system/bin/droid4x-vbox-sf", M::Present, "", W::Decisive},
    {kDroid4x, S::Path, "/system/bin/droid4x_setprop", M::Present, "", W::Decisive},
    {kDroid4x, S::Path, "/system/lib/libdroid4x.so", M::Present, "", W::Decisive},
    {kDroid4x, S::Property, "init.svc.droid4x", M::Present, "", W::Decisive},
    {kDroid4x, S::Property, "ro.build.host", M::Prefix, "Droid4x-BuildStation", W::Decisive},
    // Andy.
    {kAndy, S::Path, "/fstab.andy", M::Present, "", W::Decisive},
    {kAndy, S::Path, "/ueventd.andy.rc", M::Present, "", W::Decisive},
    // Windroy.
    {kWindroy, S::Path, "/system/bin/windroyed", M::Present, "", W::Decisive},
    {kWindroy, S::Property, "init.svc.windroyed", M::Present, "", W::Decisive},
    // iTools AVM.
    {kITools, S::Property, "ro.product.model", M::Prefix, "iToolsAVM", W::Decisive},
    {kITools, S::Property, "ro.product.manufacturer", M::Prefix, "iToolsAVM", W::Decisive},
    {kITools, S::Property, "ro.product.device", M::Prefix, "iToolsAVM", W::Decisive},
    {kITools, S::Path, "/system/bin/androVM-prop", M::Present, "", W::Supporting},
    // AMIDuOS.
    {kAmiDuos, S::Path, "/system/bin/duosconfig", M::Present, "", W::Decisive},
    // Android-x86 builds, on PCs and in their virtual machines.
    {kAndroidX86, S::Property, "ro.hardware", M::Equals, "android_x86", W::Decisive},
    {kAndroidX86, S::Property, "ro.hardware", M::Equals, "android_x86_64", W::Decisive},
    {kAndroidX86, S::Path, "/ueventd.android_x86.rc", M::Present, "", W::Decisive},
    {kAndroidX86, S::Path, "/ueventd.android_x86_64.rc", M::Present, "", W::Decisive},
    {kAndroidX86, S::Path, "/x86.prop", M::Present, "", W::Supporting},
    // The Windows subsystem for Android: the maker alone is also that of real phones.
    {kWindowsSubsystem, S::Property, "ro.product.model", M::Equals, "Subsystem for Android(TM)", W::Supporting},
    {kWindowsSubsystem, S::Property, "ro.product.manufacturer", M::Equals, "Microsoft Corporation", W::Supporting},
};

}  // namespace

ShortNameTable emulatorFamilyNames() { return {kNames, sizeof kNames / sizeof kNames[0]}; }

MaterialTable<EmulatorSign> emulatorSigns() { return tableOf(kSigns); }

void runEmulatorChecks() {
  for (const EmulatorFamily& family : decideEmulatorFamilies(findEmulatorSigns())) {
    reportEvent(EVENT_EMULATOR, family.code, family.text.c_str());
  }
}

}  // namespace risk
