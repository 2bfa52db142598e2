// Identifier actions: host identifiers, the IMEI service query, storage and SoC identifier
// files, the kernel's identification and custom system-build markers.
#include <sys/stat.h>
#include <sys/utsname.h>

#include <cstring>
#include <string>
#include <string_view>

#include "checks/material_lines.h"
#include "checks/screen_tool.h"
#include "platform/syscall.h"
#include "collect/action_output.h"
#include "collect/actions.h"
#include "collect/device_readers.h"
#include "collect/event_facts.h"
#include "collect/host_answers.h"
#include "collect/identifier_caches.h"
#include "collect/installation_id.h"
#include "collect/phone_parcel.h"
#include "common/json.h"
#include "core/risk_app.h"
#include "hostapi/privacy_flags.h"
#include "platform/shell_command.h"

namespace risk {
namespace {

// The storage and SoC identifier files, one a line: "N PATH", read into the data key "K" + N.
// Text rather than a table of pointers, which cost the library 46 relocations.
constexpr char kIdentifierFiles[] =
    "268 /sys/block/mmcblk0/device/cid\n"
    "269 /sys/block/mmcblk0/device/csd\n"
    "270 /sys/block/mmcblk0/device/date\n"
    "271 /sys/block/mmcblk0/device/name\n"
    "272 /sys/block/mmcblk0/device/raw_id\n"
    "273 /sys/block/mmcblk0/device/type\n"
    "274 /sys/class/mmc_host/mmc0/mmc0:0001/cid\n"
    "275 /sys/class/mmc_host/mmc0/mmc0:0001/csd\n"
    "276 /sys/class/mmc_host/mmc0/mmc0:0001/date\n"
    "277 /sys/class/mmc_host/mmc0/mmc0:0001/name\n"
    "278 /sys/class/mmc_host/mmc0/mmc0:0001/raw_id\n"
    "279 /sys/class/mmc_host/mmc0/mmc0:0001/type\n"
    "280 /sys/devices/soc0/build_id\n"
    "281 /sys/devices/soc0/family\n"
    "282 /sys/devices/soc0/machine\n"
    "283 /sys/devices/soc0/serial_number\n"
    "284 /sys/devices/soc0/raw_id\n"
    "285 /sys/bus/soc/devices/soc0/build_id\n"
    "286 /sys/bus/soc/devices/soc0/machine\n"
    "287 /sys/bus/soc/devices/soc0/serial_number\n"
    "288 /sys/bus/soc/devices/soc0/raw_id\n"
    "290 /proc/sys/kernel/random/boot_id\n"
    "291 /proc/sys/kernel/random/uuid\n";

constexpr int kSubInfoMaxLines = 10;

bool deviceFileExists(const char* path) {
  struct stat status {};
  // Any stat failure counts as absent, a refused permission as well as a missing file.
  return sys::stat(path, &status) == 0;
}

std::string imeiFromSubInfoService() {
  platform::ShellCommand command("service call iphonesubinfo 1");
  if (!command.isOpen()) return "";
  PhoneParcelParser parser;
  char line[1024];
  // The line count is tested before the read, so output of any length costs at most ten reads.
  // Lines go to the parser in printed order, which its groups depend on.
  for (int i = 0; i < kSubInfoMaxLines && command.readLine(line, sizeof line); ++i) parser.feedLine(line);
  // A partly read number is dropped as a whole.
  return parser.complete() ? parser.digits() : "";
}

}  // namespace

void buildStrs(RiskApp&, StringMap& output, void*) { mergeHostObject(output, HostText::BuildTexts); }

void telephoneInfo(RiskApp&, StringMap& output, void*) { mergeHostObject(output, HostText::Telephony); }

void deviceIds(RiskApp& app, StringMap& output, void*) {
  mergeHostObject(output, HostText::DeviceIds);
  // cachedAndroidId checks the same bit again, but testing it here also leaves K56 untouched when
  // the bit is clear.
  if (privacyGranted(privacy::kAndroidId)) putValue(output, "K56", cachedAndroidId());
  const std::string tool = findScreenTool();
  if (!tool.empty()) {
    output["K321"] = "true";
    output["K321-s"] = tool;
  }
  const std::string hostText = eventHostText(app);
  // Without an event text the pair is erased, not just left unset, so members that the host object
  // merged above may have brought under these keys do not remain.
  if (hostText.empty()) {
    eraseKey(output, "K3211");
    eraseKey(output, "K3211-s");
    return;
  }
  output["K3211"] = "true";
  output["K3211-s"] = hostText;
}

void deviceIdsExt(RiskApp&, StringMap& output, void*) {
  // This check comes before both sources, so without the IMEI bit neither the shell command nor
  // the host is asked.
  if (!privacyGranted(privacy::kImei)) return;
  putValue(output, "K1700", imeiFromSubInfoService());
  mergeHostObject(output, HostText::DeviceIdsExt);
}

void hardIdList(RiskApp& app, StringMap& output, void*) {
  installationId(app.sdk());
  MaterialLines files(kIdentifierFiles);
  uint32_t number = 0;
  std::string_view entry;
  while (files.next(number, entry)) {
    putValue(output, "K" + std::to_string(number), readFirstLine(std::string(entry).c_str()));
  }
  struct utsname kernel {};
  if (sys::uname(&kernel) == 0) {
    output["K292"] = kernel.release;
    output["K293"] = kernel.version;
  }
}

void romInfo(RiskApp& app, StringMap& output, void*) {
  // K142 is written only for a modified system; a missing key is the negative answer, and "0" is
  // not used.
  if (systemModified(app)) output["K142"] = "1";
  json::Value families = json::Value::array();
  if (deviceFileExists("/system/framework/org.lineageos.platform-res.apk")) families.push_back("LineageOS");
  if (deviceFileExists("/system/product/overlay/PixelConfigOverlayCommon.apk")) {
    families.push_back("PixelExperience");
  }
  // Either file is enough, and having both still adds a single entry.
  if (deviceFileExists("/vendor/lib64/hw/vulkan.rk3588.so") ||
      deviceFileExists("/vendor/lib64/hw/gralloc.dobox.so")) {
    families.push_back("dobox");
  }
  // One system can match several families, so the value is a JSON array; with no match the key is
  // left out.
  if (!families.empty()) output["K143"] = json::dump(families);
}

}  // namespace risk
