// Android's places of installed code. Each line is a directory pattern ("*" within one
// component) with why code there is trusted. Built on every platform, so that its tests run here.
#include "platform/android_code_places.h"

#include "platform/library_locations.h"

namespace risk::platform {
namespace {

struct Place {
  std::string_view pattern;
  bool systemPartition;  // read-only system code; the other places hold installed packages
};

constexpr Place kPlaces[] = {
    // Read-only partitions, verified at boot: only a system update writes them.
    {"/system", true},
    {"/system_ext", true},
    {"/vendor", true},
    {"/product", true},
    {"/odm", true},
    {"/oem", true},      // the maker's partition (Environment's OEM root)
    {"/*_dlkm", true},   // vendor_dlkm, odm_dlkm, system_dlkm: the kernel modules' partitions
    {"/my_*", true},     // the makers' partitions of ColorOS and OxygenOS: my_product, my_heytap, ...
    {"/mi_ext", true},   // Xiaomi's extension partition
    // Updatable system modules, mounted read-only from signed images.
    {"/apex", true},
    // The runtime's compiled boot code, which only the system writes.
    {"/data/dalvik-cache", true},
    {"/data/misc/apexdata/com.android.art/dalvik-cache", true},
    // Packages the package manager installed, with their split files, extracted libraries and
    // compiled code: apps, updates of system apps, the updatable WebView and its library.
    {"/data/app", false},
    {"/mnt/expand/*/app", false},  // the same on adopted storage
    // Play services' modules, which it installs and other apps' processes load (its own data
    // directory, reached under each user's data root).
    {"/data/user_de/*/com.google.android.gms/app_chimera", false},
    {"/data/user/*/com.google.android.gms/app_chimera", false},
    {"/data/data/com.google.android.gms/app_chimera", false},
};

}  // namespace

bool inAndroidCodePlace(std::string_view path, bool systemPartitionsOnly) {
  for (const Place& place : kPlaces) {
    if (systemPartitionsOnly && !place.systemPartition) continue;
    if (liesBelowPattern(path, place.pattern)) return true;
  }
  return false;
}

}  // namespace risk::platform
