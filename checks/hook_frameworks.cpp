// Material of the hooking-framework family (type 5) and the short name of every code it reports.
// Codes 37, 38, 40, 41, 50 and 52 are detection routes; the others name a framework.
#include "checks/hook_frameworks.h"

#include "checks/code_names.h"
#include "events/risk_event.h"

namespace risk {
namespace {

constexpr ShortName kNames[] = {
    {EVENT_HOOK, 32, "xposed"},
    {EVENT_HOOK, 33, "edxposed"},
    {EVENT_HOOK, 34, "lsposed"},
    {EVENT_HOOK, 35, "substrate"},
    {EVENT_HOOK, 36, "frida"},
    {EVENT_HOOK, kAnalysisToolCode, "analysis_tool"},
    {EVENT_HOOK, kInjectedCode, "injected_code"},
    {EVENT_HOOK, 39, "riru"},
    {EVENT_HOOK, kWritableSystemCode, "wx_system_code"},
    {EVENT_HOOK, kSharedStorageCode, "shared_storage_code"},
    {EVENT_HOOK, 42, "sandhook"},
    {EVENT_HOOK, 43, "epic"},
    {EVENT_HOOK, 44, "yahfa"},
    {EVENT_HOOK, 45, "whale"},
    {EVENT_HOOK, 46, "dobby"},
    {EVENT_HOOK, 47, "pine"},
    {EVENT_HOOK, 48, "dexposed"},
    {EVENT_HOOK, 49, "lsplant"},
    {EVENT_HOOK, kMarkerFileCode, "framework_marker"},
    {EVENT_HOOK, 51, "fasthook"},
    {EVENT_HOOK, kInlineHookCode, "inline_hook"},
};

// CODE PACKAGE: installers and managers of hooking frameworks, traffic and memory analysers,
// patchers. All report the analysis-tool code.
constexpr char kPackages[] =
    "37 de.robv.android.xposed.installer\n"
    "37 org.meowcat.edxposed.manager\n"
    "37 org.lsposed.manager\n"
    "37 io.github.lsposed.manager\n"
    "37 me.weishu.exp\n"
    "37 com.saurik.substrate\n"
    "37 com.guoshi.httpcanary\n"
    "37 com.guoshi.httpcanary.premium\n"
    "37 app.greyshirts.sslcapture\n"
    "37 com.minhui.networkcapture\n"
    "37 com.reqable.android\n"
    "37 bin.mt.plus\n"
    "37 catch_.me_.if_.you_.can_\n"
    "37 com.chelpus.lackypatch\n"
    "37 com.dimonvideo.luckypatcher\n"
    "37 com.android.vending.billing.InAppBillingService.LUCK\n";

// CODE PATH: a file a framework installs into the system or keeps its state in.
constexpr char kMarkerFiles[] =
    "50 /system/framework/XposedBridge.jar\n"
    "50 /system/xposed.prop\n"
    "50 /system/lib/libxposed_art.so\n"
    "50 /system/lib64/libxposed_art.so\n"
    "50 /system/bin/app_process32_xposed\n"
    "50 /system/bin/app_process64_xposed\n"
    "50 /system/framework/edxp.jar\n"
    "50 /data/adb/lspd\n"
    "50 /data/adb/riru\n"
    "50 /data/local/tmp/re.frida.server\n"
    "50 /data/local/tmp/frida-server\n";

// CODE TEXT: a mapped file whose path contains TEXT; the first line that matches decides, so a
// fork's files come before those of the framework it forked.
constexpr char kMappedFiles[] =
    "32 /XposedBridge.jar\n"
    "32 /libxposed_art.so\n"
    "32 /libxposed_dalvik.so\n"
    "33 /edxp.jar\n"
    "33 /libriru_edxp.so\n"
    "34 /liblspd.so\n"
    "34 /data/adb/lspd/\n"
    "35 /libsubstrate.so\n"
    "35 /libsubstrate-dvm.so\n"
    "35 /com.saurik.substrate\n"
    "36 /frida-agent\n"
    "36 /frida-gadget\n"
    "36 /libfrida-gadget\n"
    "36 /re.frida.server/\n"
    "39 /libriru\n"
    "39 /data/adb/riru/\n"
    "42 /libsandhook\n"
    "43 /libepic.so\n"
    "44 /libyahfa.so\n"
    "45 /libwhale.so\n"
    "46 /libdobby.so\n"
    "46 /libhookzz.so\n"
    "47 /libpine.so\n"
    "48 /libdexposed\n"
    "49 /liblsplant\n"
    "51 /libfasthook\n";

// CODE NAME: a loaded library's file name; NAME ending in ".so" is the whole name, any other
// NAME its beginning.
constexpr char kLibraries[] =
    "32 libxposed_\n"
    "33 libriru_edxp\n"
    "34 liblspd.so\n"
    "35 libsubstrate\n"
    "36 frida-agent\n"
    "36 frida-gadget\n"
    "36 libfrida-\n"
    "39 libriru\n"
    "42 libsandhook\n"
    "43 libepic.so\n"
    "44 libyahfa.so\n"
    "45 libwhale.so\n"
    "46 libdobby.so\n"
    "46 libhookzz.so\n"
    "47 libpine.so\n"
    "48 libdexposed\n"
    "49 liblsplant\n"
    "51 libfasthook\n";

// CODE CLASS: the framework's bridge class and its helper variant, asked of the application's
// class loader on the creating thread (each miss costs the runtime an exception, so the other
// frameworks are left to their libraries and files).
constexpr char kClasses[] =
    "32 de.robv.android.xposed.XposedBridge\n"
    "32 de.robv.android.xposed.XposedHelpers\n";

// CODE DIRECTORY: where shared storage is mounted; code mapped executable from there came from
// a place every application can write.
constexpr char kSharedStorage[] =
    "41 /sdcard\n"
    "41 /storage\n"
    "41 /mnt/sdcard\n"
    "41 /mnt/media_rw\n"
    "41 /mnt/user\n"
    "41 /data/media\n";

// CODE FUNCTION: a function of the C library or the loader that the checks or the hook layer
// call, whose first bytes an inline hook rewrites (hiding modules patch the file and property
// calls, instrumentation the loader and thread calls). A function this platform lacks is skipped.
constexpr char kPatchedFunctions[] =
    "52 open\n"
    "52 openat\n"
    "52 read\n"
    "52 readlink\n"
    "52 readlinkat\n"
    "52 access\n"
    "52 faccessat\n"
    "52 stat\n"
    "52 lstat\n"
    "52 fstatat\n"
    "52 fopen\n"
    "52 opendir\n"
    "52 readdir\n"
    "52 __system_property_get\n"
    "52 __system_property_find\n"
    "52 __system_property_read\n"
    "52 __system_property_read_callback\n"
    "52 dl_iterate_phdr\n"
    "52 dlopen\n"
    "52 android_dlopen_ext\n"
    "52 dlsym\n"
    "52 dladdr\n"
    "52 pthread_create\n"
    "52 connect\n"
    "52 ptrace\n"
    "52 syscall\n"
    "52 kill\n"
    "52 inotify_add_watch\n"
    "52 strstr\n"
    "52 strcmp\n";

// CODE NAME or CODE NAME+OTHER: threads of an instrumentation agent by name (/proc/self/task/TID/
// comm), the second form only when both are there: GLib applications have a "gmain" of their own,
// the agent's D-Bus link adds "gdbus".
constexpr char kAgentThreads[] =
    "36 gum-js-loop\n"
    "36 pool-frida\n"
    "36 gmain+gdbus\n";

// CODE TEXT: a descriptor of the process leading to a path that contains TEXT: the pipes the
// injector talks to its agent through.
constexpr char kAgentDescriptors[] = "36 linjector\n";

// CODE PATH: the beginning of a mapping's path that is the runtime's own generated code, which
// grows, splits and merges while the application runs: ART's JIT cache as a memory file (Android
// 10 and later, the zygote's too) and as named memory before.
constexpr char kRuntimeCode[] =
    "38 /memfd:jit-cache\n"
    "38 /memfd:jit-zygote-cache\n"
    "38 [anon:dalvik-jit-code-cache\n"
    "38 [anon:dalvik-zygote-jit-code-cache\n"
    "38 /dev/ashmem/dalvik-jit-code-cache\n";

constexpr HookFrameworkMaterial kMaterial = {kPackages,      kMarkerFiles,      kMappedFiles,  kLibraries,
                                             kClasses,       kSharedStorage,    kPatchedFunctions,
                                             kAgentThreads, kAgentDescriptors, kRuntimeCode};

}  // namespace

ShortNameTable hookFrameworkNames() { return {kNames, sizeof kNames / sizeof kNames[0]}; }

const HookFrameworkMaterial& hookFrameworkMaterial() { return kMaterial; }

}  // namespace risk
