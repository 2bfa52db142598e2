#include "platform/library_locations.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/android_code_places.h"

namespace risk {
namespace {

TEST(LibraryLocations, APathLiesBelowADirectoryOnlyAsAPlainAbsolutePath) {
  struct Case {
    const char* path;
    const char* directory;
    bool below;
  } const cases[] = {
      {"/usr/lib/libz.so", "/usr/lib", true},
      {"/usr/lib/libz.so", "/usr/lib/", true},
      {"/usr/lib/x/libz.so", "/usr/lib", true},
      {"/usr/libz.so", "/usr/lib", false},   // a sibling with the same beginning
      {"/usr/lib", "/usr/lib", false},       // the directory itself
      {"/usr/lib/", "/usr/lib", false},
      {"/usr/lib/../../tmp/x.so", "/usr/lib", false},
      {"/usr/lib/./x.so", "/usr/lib", false},
      {"/usr/lib//x.so", "/usr/lib", false},
      {"usr/lib/x.so", "usr/lib", false},
      {"libz.so", "/usr/lib", false},
      {"/x.so", "/", false},  // the root directory holds everything: never a directory here
      {"/x.so", "", false},
      {"/data/app/p-1/lib/x.so", "/data/app/../app", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::liesBelow(c.path, c.directory), c.below) << c.path << " in " << c.directory;
  }
}

TEST(LibraryLocations, DirectoryPatternsMatchWithinOneComponent) {
  struct Case {
    const char* path;
    const char* pattern;
    bool below;
  } const cases[] = {
      {"/mnt/expand/3a4b-11/app/~~x==/p-y==/base.apk", "/mnt/expand/*/app", true},
      {"/mnt/expand/3a4b-11/user/0/p/files/x.so", "/mnt/expand/*/app", false},
      {"/mnt/expand/app/x.so", "/mnt/expand/*/app", false},  // "*" is a whole component here
      {"/mnt/expand/a/b/app/x.so", "/mnt/expand/*/app", false},
      {"/mnt/expand/3a4b-11/app", "/mnt/expand/*/app", false},  // the directory itself
      {"/my_product/lib64/x.so", "/my_*", true},
      {"/my_product", "/my_*", false},
      {"/mi_ext/x.so", "/my_*", false},
      {"/vendor_dlkm/lib/modules/x.ko", "/*_dlkm", true},
      {"/vendor/x.so", "/*_dlkm", false},
      {"/my_product/../data/local/tmp/x.so", "/my_*", false},
      {"/usr/lib/x.so", "/usr/lib", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::liesBelowPattern(c.path, c.pattern), c.below) << c.path << " in " << c.pattern;
  }
}

// Android's table, with paths as crash reports, issues and device dumps show them: code the system
// installed gives nothing, what an injector uses is reported.
TEST(LibraryLocations, AndroidsInstalledCodeFromPublicReports) {
  struct Case {
    const char* path;
    bool installed;
  } const cases[] = {
      // The updatable WebView's library: github.com/AppLovin/AppLovin-MAX-SDK-Android/issues/662
      {"/data/app/~~GmaDppjFDDFO1iYzddcmaQ==/com.google.android.trichromelibrary_631211833-8-6T990wxE2r7GN4dXbcVQ==/base.apk!libmonochrome_64.so", true},
      // The WebView package itself: github.com/googleads/googleads-mobile-unity/issues/2680
      {"/data/app/~~UIdZaX1ZCQUBcDzQsYmmHQ==/com.google.android.webview-HgjTmNDoD5DhmBSiSmvymQ==/base.apk!libmonochrome.so", true},
      // The WebView library preinstalled: github.com/GrapheneOS/Vanadium/issues/1157
      {"/product/app/TrichromeLibrary/TrichromeLibrary.apk!libmonochrome_64.so", true},
      // A split APK's library: github.com/dotnet/runtime/issues/109921
      {"/data/app/~~9Zfo4zOl7WqWCiDvRydiaQ==/com.example.app-enZujLkwQVZO0lw0cRXUvA==/split_config.arm64_v8a.apk!libmonosgen-2.0.so", true},
      // An installed package's extracted library: github.com/backtrace-labs/backtrace-android/issues/43
      {"/data/app/~~xG7fgcNvzBFG-4gzlAobvg==/com.org.platform.productId-TWZKn9ywyst86KDCpmhhWw==/lib/arm64/libbacktrace-native.so", true},
      // Adopted storage: Environment.getDataAppDirectory(volumeUuid) is /mnt/expand/UUID/app
      // (github.com/aosp-mirror/platform_frameworks_base, core/java/android/os/Environment.java)
      {"/mnt/expand/6f1b3a2c-91de-4c7a-b1f0-2d9e8c4a7b10/app/~~Yk2x==/com.example.app-Xb8h==/lib/arm64/libx.so", true},
      // Play services' modules: github.com/googlecast/CastVideos-android/issues/89
      {"/data/user_de/0/com.google.android.gms/app_chimera/m/00000030/DynamiteModulesC.apk", true},
      // ... and their folder under /data/data: github.com/DroidPluginTeam/DroidPlugin/issues/194
      {"/data/data/com.google.android.gms/app_chimera/m/00000003/n/arm64-v8a/libcronet.so", true},
      {"/data/user/10/com.google.android.gms/app_chimera/m/00000003/n/arm64-v8a/libcronet.so", true},
      // System partitions: github.com/iqiyi/xCrash/issues/89 and /115,
      // github.com/GrapheneOS/os-issue-tracker/issues/7755
      {"/apex/com.android.runtime/lib64/bionic/libc.so", true},
      {"/system/lib64/libart.so", true},
      {"/vendor/lib64/egl/libGLESv2_powervr.so", true},
      // The makers' read-only partitions: ColorOS's /my_product (github.com/nhlii/ColorOS-HDR,
      // service.sh), Xiaomi's /mi_ext (github.com/AndroidDumps/dumpyara/pull/42), the kernel
      // modules' /vendor_dlkm (github.com/OnePlusOSS/kernel_manifest/issues/119), /oem
      // (Environment.java's OEM root)
      {"/my_product/lib64/libCombineLutJni.so", true},
      {"/my_heytap/lib64/libx.so", true},
      {"/mi_ext/product/lib64/libx.so", true},
      {"/vendor_dlkm/lib/modules/test.ko", true},
      {"/oem/lib64/libx.so", true},
      // What injectors use. A memfd: github.com/nowsecure/r2frida/issues/509
      {"/memfd:frida-agent-64.so (deleted)", false},
      // github.com/lico-n/ZygiskFrida/issues/46
      {"/memfd:jit-cache-zygiskfrida (deleted)", false},
      // /data/local/tmp: github.com/lico-n/ZygiskFrida/issues/18, github.com/erfur/linjector-rs/issues/7
      {"/data/local/tmp/re.zyg.fri/libgadget.so", false},
      {"/data/local/tmp/frida-gadget-16.7.0-android-arm64.so", false},
      // Shared storage: github.com/facebook/SoLoader/issues/37, github.com/frida/frida-core/issues/531
      {"/storage/emulated/0/sample/libs/armeabi-v7a/libc++_shared.so", false},
      {"/sdcard/Android/data/com.test/test.so", false},
      // Another app's data directory: github.com/rovo89/Xposed/issues/242
      {"/data/data/gg.xvoicechanger/files/libsoundtouch.so", false},
      {"/data/user/0/com.retroarch.aarch64/cores/mupen64plus_next_gles3_libretro_android.so", false},
      // Play services' own files outside its modules' folder are another app's data.
      {"/data/data/com.google.android.gms/files/libx.so", false},
      // Anything that climbs out of a place.
      {"/data/app/../local/tmp/libx.so", false},
      {"/system_other/lib64/libx.so", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::inAndroidCodePlace(c.path, false), c.installed) << c.path;
  // Installed packages are no system partition: writable system code is looked for in those alone.
  EXPECT_FALSE(platform::inAndroidCodePlace("/data/app/~~a==/com.a-b==/base.apk", true));
  EXPECT_TRUE(platform::inAndroidCodePlace("/my_product/lib64/libx.so", true));
}

// A directory tree standing for the device's /data, with /data/user/0 a link to /data/data as
// Android has it; removed with the object.
class DataTree {
 public:
  DataTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "locations-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) root_ = std::filesystem::canonical(pattern).string();
    std::filesystem::create_directories(root_ + "/data/data/com.a/files");
    std::filesystem::create_directories(root_ + "/data/data/com.b/files");
    std::filesystem::create_directories(root_ + "/data/user");
    std::filesystem::create_directory_symlink(root_ + "/data/data", root_ + "/data/user/0");
    std::filesystem::create_directories(root_ + "/data/app/com.a-1/lib/arm64");
    std::filesystem::create_directories(root_ + "/data/local/tmp");
  }
  ~DataTree() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  bool ready() const { return !root_.empty(); }
  std::string at(const std::string& path) const { return root_ + path; }
  std::string file(const std::string& path) const {
    std::ofstream(at(path)) << "x";
    return at(path);
  }

 private:
  std::string root_;
};

// The data directory the context gives is reached through a link; the loader names a library by
// its real path (or, on Linux, by the path it was given): both are the application's. Each file
// is judged where it really is.
TEST(LibraryLocations, TheApplicationsOwnDirectoriesByTheirRealPaths) {
  const DataTree tree;
  ASSERT_TRUE(tree.ready());
  const std::string package = tree.file("/data/app/com.a-1/base.apk");
  const platform::ApplicationDirectories own(package, tree.at("/data/user/0/com.a"));
  const std::string library = tree.file("/data/data/com.a/files/libx.so");
  tree.file("/data/app/com.a-1/lib/arm64/libx.so");
  tree.file("/data/data/com.b/files/libx.so");
  const std::string agent = tree.file("/data/local/tmp/libagent.so");
  std::filesystem::create_symlink(agent, tree.at("/data/data/com.a/files/liblinked.so"));
  struct Case {
    std::string path;
    bool installed;
  } const cases[] = {
      {library, true},                                                  // the loader's real form
      {tree.at("/data/user/0/com.a/files/libx.so"), true},              // the form the context gives
      {tree.at("/data/app/com.a-1/lib/arm64/libx.so"), true},           // the package's directory
      {package + "!/lib/arm64-v8a/libx.so", true},                      // inside the package file
      {tree.at("/data/data/com.b/files/libx.so"), false},               // another app's data
      {tree.at("/data/user/0/com.b/files/libx.so"), false},
      {agent, false},
      {tree.at("/data/data/com.a/files/liblinked.so"), false},          // a link out of the directory
      {tree.at("/data/data/com.a/files/libgone.so"), false},            // deleted: no file to trust
      {tree.at("/data/data/com.a/files/../../com.b/files/libx.so"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::isInstalledCode(c.path, own), c.installed) << c.path;
  EXPECT_TRUE(own.contain(library));
  EXPECT_TRUE(own.contain(tree.at("/data/user/0/com.a/files/libx.so")));
}

TEST(LibraryLocations, DirectoriesThatWouldHoldEverythingAreNone) {
  const platform::ApplicationDirectories none("", "");
  const platform::ApplicationDirectories top("/base.apk", "/");
  const platform::ApplicationDirectories relative("base.apk", "data/com.a");
  for (const auto* own : {&none, &top, &relative}) {
    EXPECT_FALSE(own->contain("/data/local/tmp/libx.so"));
    EXPECT_FALSE(own->contain("/x.so"));
  }
}

TEST(LibraryLocations, ARealFilePathIsTheKernelsNameForTheFile) {
  const DataTree tree;
  ASSERT_TRUE(tree.ready());
  const std::string library = tree.file("/data/data/com.a/files/libx.so");
  bool missing = true;
  EXPECT_EQ(platform::realFilePath(tree.at("/data/user/0/com.a/files/libx.so"), missing), library);
  EXPECT_FALSE(missing);
  EXPECT_EQ(platform::realFilePath(tree.at("/data/user/0/com.a/files/libx.so") + "!/lib/x.so", missing), library);
  EXPECT_EQ(platform::realFilePath(tree.at("/data/data/com.a/files/gone.so"), missing), "");
  EXPECT_TRUE(missing);
  EXPECT_EQ(platform::realFilePath("libx.so", missing), "");
  EXPECT_FALSE(missing);
}

#if !defined(__ANDROID__)
// The Linux stand-in: the system's library directories, never a temporary one.
TEST(LibraryLocations, TheLinuxStandInsSystemPartitionsAreTheLibraryDirectories) {
  EXPECT_TRUE(platform::inSystemPartition("/usr/lib/x86_64-linux-gnu/libc.so.6"));
  EXPECT_TRUE(platform::inSystemPartition("/lib/aarch64-linux-gnu/libc.so.6"));
  EXPECT_TRUE(platform::inSystemPartition("/usr/lib/jvm/java-17-openjdk-amd64/lib/libjava.so"));
  EXPECT_FALSE(platform::inSystemPartition("/tmp/libx.so"));
  EXPECT_FALSE(platform::inSystemPartition("/usr/local/lib/libx.so"));
  EXPECT_FALSE(platform::inSystemPartition("/usr/lib/../../tmp/libx.so"));
  EXPECT_FALSE(platform::inSystemPartition("/system/lib64/libc.so"));  // Android's places are not Linux's
  EXPECT_FALSE(platform::inSystemPartition(""));
}
#endif

}  // namespace
}  // namespace risk
