#include "platform/library_locations.h"

namespace risk::platform {
namespace {

// The read-only partitions, the updatable system modules, and the runtime's compiled boot code,
// which the system writes under /data.
constexpr std::string_view kSystemPlaces[] = {
    "/system", "/system_ext", "/vendor", "/product", "/odm", "/apex",
    "/data/dalvik-cache", "/data/misc/apexdata/com.android.art/dalvik-cache",
};

}  // namespace

bool inSystemPartition(std::string_view path) {
  for (const std::string_view place : kSystemPlaces) {
    if (liesBelow(path, place)) return true;
  }
  return false;
}

}  // namespace risk::platform
