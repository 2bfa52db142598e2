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

// Each family's code and short name; the sign table below reports these codes.
constexpr ShortName kNames[] = {
    {EVENT_EMULATOR, 1, "android_emulator"},
    {EVENT_EMULATOR, 2, "genymotion"},
    {EVENT_EMULATOR, 3, "bluestacks"},
    {EVENT_EMULATOR, 4, "nox"},
    {EVENT_EMULATOR, 5, "mumu"},
    {EVENT_EMULATOR, 6, "ldplayer"},
    {EVENT_EMULATOR, 7, "memu"},
    {EVENT_EMULATOR, 16, "tiantian"},
    {EVENT_EMULATOR, 18, "droid4x"},
    {EVENT_EMULATOR, 19, "andy"},
    {EVENT_EMULATOR, 20, "windroy"},
    {EVENT_EMULATOR, 21, "itools"},
    {EVENT_EMULATOR, 22, "amiduos"},
    {EVENT_EMULATOR, 23, "android_x86"},
    {EVENT_EMULATOR, 24, "windows_subsystem"},
};

// One sign a line: CODE WEIGHT SOURCE SUBJECT. WEIGHT: D decisive, S supporting, H a
// hypervisor's, X rules the family out (SignWeight). SOURCE and SUBJECT: "path PATH" (it exists);
// "prop NAME" (set), "prop NAME=VALUE", "prop NAME=PREFIX*", "prop NAME=*SUFFIX"; "module NAME"
// (/proc/modules) and "driver NAME" (/proc/tty/drivers), NAME* for a prefix. Lines added for
// families whose users reported misses name their public source.
constexpr char kSigns[] =
    // The SDK's emulator (goldfish and ranchu boards).
    "1 D prop ro.kernel.qemu=1\n"
    "1 D prop ro.boot.qemu=1\n"
    "1 D prop ro.hardware=goldfish\n"
    "1 D prop ro.hardware=ranchu\n"
    "1 D prop ro.product.model=Android SDK built for*\n"
    "1 D prop ro.product.model=sdk_gphone*\n"
    "1 D prop init.svc.qemu-props\n"
    "1 S prop ro.product.device=generic*\n"
    "1 S prop ro.product.manufacturer=unknown\n"
    "1 D path /dev/qemu_pipe\n"
    "1 D path /dev/goldfish_pipe\n"
    "1 D path /dev/socket/qemud\n"
    "1 D path /system/bin/qemu-props\n"
    "1 S path /sys/qemu_trace\n"
    "1 S path /system/lib/libc_malloc_debug_qemu.so\n"
    "1 S driver goldfish*\n"
    // Cuttlefish, the platform's virtual device (AOSP Wear's com.android.clockwork.emulator
    // EmulatorUtil tests Build.HARDWARE for "cutf_cvm").
    "1 D prop ro.hardware=cutf_cvm\n"
    // Genymotion (VirtualBox guests).
    "2 D prop ro.product.manufacturer=Genymotion\n"
    "2 D prop ro.genymotion.version\n"
    "2 D path /dev/socket/genyd\n"
    "2 D path /dev/socket/baseband_genyd\n"
    "2 D path /system/bin/genymotion-vbox-sf\n"
    "2 S prop ro.hardware=vbox86\n"
    "2 S prop ro.product.device=vbox86p\n"
    "2 S path /system/bin/androVM-prop\n"
    "2 H module vboxguest\n"
    "2 H module vboxsf\n"
    "2 H path /dev/vboxguest\n"
    "2 H path /dev/vboxuser\n"
    // BlueStacks.
    "3 D path /data/.bluestacks.prop\n"
    "3 D path /mnt/windows/BstSharedFolder\n"
    "3 D path /sdcard/windows/BstSharedFolder\n"
    "3 D path /boot/bstmods\n"
    // BlueStacks 5 (github.com/TUGOhost/anti_Android/issues/20, 2022).
    "3 D path /data/.bstconf.prop\n"
    "3 D path /system/priv-app/com.bluestacks.bstfolder.apk\n"
    "3 D path /mnt/prebundledapps/downloads/com.bluestacks.home.apk\n"
    // Nox.
    "4 D path /system/bin/nox-prop\n"
    "4 D path /system/bin/noxd\n"
    "4 D path /system/bin/nox-vbox-sf\n"
    "4 D path /system/lib/libnoxd.so\n"
    "4 D path /system/lib/libnoxspeedup.so\n"
    "4 D path /init.nox.rc\n"
    "4 D path /fstab.nox\n"
    "4 D path /ueventd.nox.rc\n"
    "4 D prop ro.hardware=nox\n"
    "4 D prop init.svc.noxd\n"
    "4 D prop persist.nox.simulator_version\n"
    // MuMu.
    "5 D path /system/bin/nemuVM-prop\n"
    "5 D path /system/lib/libnemuVMprop.so\n"
    "5 D path /system/bin/mount.nemusf\n"
    "5 D path /system/bin/nemuinput\n"
    "5 D path /system/etc/mumu-configs\n"
    // LDPlayer.
    "6 D path /system/bin/ldinit\n"
    "6 D path /system/bin/ldmountsf\n"
    "6 D path /system/lib/libldutils.so\n"
    "6 D path /system/priv-app/ldAppStore\n"
    // MEmu.
    "7 D path /system/bin/microvirt-prop\n"
    "7 D path /system/bin/microvirtd\n"
    "7 D path /system/bin/microvirt-vbox-sf\n"
    "7 D path /system/bin/microvirt_setprop\n"
    "7 D prop init.svc.microvirtd\n"
    // Tiantian.
    "16 D path /system/bin/ttVM-prop\n"
    "16 D path /init.ttVM_x86.rc\n"
    "16 D path /ueventd.ttVM_x86.rc\n"
    "16 D path /fstab.ttVM_x86\n"
    "16 D prop ro.hardware=ttVM_x86\n"
    // Droid4X.
    "18 D path /system/bin/droid4x\n"
    "18 D path /system/bin/droid4x-prop\n"
    "18 D path /system/bin/droid4x-vbox-sf\n"
    "18 D path /system/bin/droid4x_setprop\n"
    "18 D path /system/lib/libdroid4x.so\n"
    "18 D prop init.svc.droid4x\n"
    "18 D prop ro.build.host=Droid4x-BuildStation*\n"
    // Andy.
    "19 D path /fstab.andy\n"
    "19 D path /ueventd.andy.rc\n"
    // Windroy.
    "20 D path /system/bin/windroyed\n"
    "20 D prop init.svc.windroyed\n"
    // iTools AVM.
    "21 D prop ro.product.model=iToolsAVM*\n"
    "21 D prop ro.product.manufacturer=iToolsAVM*\n"
    "21 D prop ro.product.device=iToolsAVM*\n"
    "21 S path /system/bin/androVM-prop\n"
    // AMIDuOS.
    "22 D path /system/bin/duosconfig\n"
    // Android-x86 builds, on PCs and in their virtual machines.
    "23 D prop ro.hardware=android_x86\n"
    "23 D prop ro.hardware=android_x86_64\n"
    "23 D path /ueventd.android_x86.rc\n"
    "23 D path /ueventd.android_x86_64.rc\n"
    "23 S path /x86.prop\n"
    // An x86 machine running ARM code through a translator: the runtime's native bridge names
    // Intel's libhoudini, Google's libndk_translation or Android-x86's libnb (the products'
    // make files: github.com/supremegamers/vendor_intel_proprietary_houdini houdini.mk,
    // github.com/liduanjun/android_vendor_google_emu-x86 target/libndk_translation.mk), and the
    // device lists x86 first among its ABIs.
    "23 S prop ro.dalvik.vm.native.bridge=libhoudini.so\n"
    "23 S prop ro.dalvik.vm.native.bridge=libndk_translation.so\n"
    "23 S prop ro.dalvik.vm.native.bridge=libnb.so\n"
    "23 S prop ro.product.cpu.abilist=x86*\n"
    // Chromebooks run Android apps on x86 through the same translators; their device name is
    // BOARD_cheets or cheets_BOARD (Build.DEVICE ".+_cheets|cheets_.+" in public apps' tests
    // for Chrome OS).
    "23 X prop ro.product.device=*_cheets\n"
    "23 X prop ro.product.device=cheets_*\n"
    // The Windows subsystem for Android: the maker alone is also that of real phones.
    "24 S prop ro.product.model=Subsystem for Android(TM)\n"
    "24 S prop ro.product.manufacturer=Microsoft Corporation\n";

}  // namespace

ShortNameTable emulatorFamilyNames() { return {kNames, sizeof kNames / sizeof kNames[0]}; }

const char* emulatorSignText() { return kSigns; }

void runEmulatorChecks() {
  for (const EmulatorFamily& family : findEmulatorFamilies()) {
    reportEvent(EVENT_EMULATOR, family.code, family.text.c_str());
  }
}

}  // namespace risk
