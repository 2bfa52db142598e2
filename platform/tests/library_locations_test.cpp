#include "platform/library_locations.h"

#include <gtest/gtest.h>

#include <string>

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

TEST(LibraryLocations, TheApplicationOwnsItsPackageDirectoryAndItsDataDirectory) {
  const char* package = "/data/app/com.a-1/base.apk";
  const char* data = "/data/user/0/com.a";
  EXPECT_TRUE(platform::inApplicationDirectories("/data/app/com.a-1/lib/arm64/libx.so", package, data));
  EXPECT_TRUE(platform::inApplicationDirectories("/data/app/com.a-1/base.apk!/lib/arm64-v8a/libx.so", package, data));
  EXPECT_TRUE(platform::inApplicationDirectories("/data/user/0/com.a/files/libx.so", package, data));
  EXPECT_FALSE(platform::inApplicationDirectories("/data/app/com.b-1/lib/arm64/libx.so", package, data));
  EXPECT_FALSE(platform::inApplicationDirectories("/data/local/tmp/libx.so", package, data));
  EXPECT_FALSE(platform::inApplicationDirectories("/data/local/tmp/libx.so", "", ""));
  // A package file at the top of the tree would make every path the application's.
  EXPECT_FALSE(platform::inApplicationDirectories("/data/local/tmp/libx.so", "/base.apk", ""));
  EXPECT_FALSE(platform::inApplicationDirectories("/data/local/tmp/libx.so", "base.apk", "/"));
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
