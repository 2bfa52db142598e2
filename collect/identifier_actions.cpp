// Identifier actions: host identifiers, the IMEI service query, storage and SoC identifier
// files, the kernel's identification and custom system-build markers.
#include <sys/stat.h>
#include <sys/utsname.h>

#include <cstring>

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

struct IdentifierFile {
  const char* key;
  const char* path;
};

// The eMMC attributes and most SoC ones are asked for through two sysfs paths, each under its own
// key, so a difference between the paths stays visible in the output. The last two rows differ in
// lifetime: boot_id holds until the next reboot, while the kernel makes a new uuid for every read.
constexpr IdentifierFile kIdentifierFiles[] = {
    {"K268", "/sys/block/mmcblk0/device/cid"},
    {"K269", "/sys/block/mmcblk0/device/csd"},
    {"K270", "/sys/block/mmcblk0/device/date"},
    {"K271", "/sys/block/mmcblk0/device/name"},
    {"K272", "/sys/block/mmcblk0/device/raw_id"},
    {"K273", "/sys/block/mmcblk0/device/type"},
    {"K274", "/sys/class/mmc_host/mmc0/mmc0:0001/cid"},
    {"K275", "/sys/class/mmc_host/mmc0/mmc0:0001/csd"},
    {"K276", "/sys/class/mmc_host/mmc0/mmc0:0001/date"},
    {"K277", "/sys/class/mmc_host/mmc0/mmc0:0001/name"},
    {"K278", "/sys/class/mmc_host/mmc0/mmc0:0001/raw_id"},
    {"K279", "/sys/class/mmc_host/mmc0/mmc0:0001/type"},
    {"K280", "/sys/devices/soc0/build_id"},
    {"K281", "/sys/devices/soc0/family"},
    {"K282", "/sys/devices/soc0/machine"},
    {"K283", "/sys/devices/soc0/serial_number"},
    {"K284", "/sys/devices/soc0/raw_id"},
    {"K285", "/sys/bus/soc/devices/soc0/build_id"},
    {"K286", "/sys/bus/soc/devices/soc0/machine"},
    {"K287", "/sys/bus/soc/devices/soc0/serial_number"},
    {"K288", "/sys/bus/soc/devices/soc0/raw_id"},
    {"K290", "/proc/sys/kernel/random/boot_id"},
    {"K291", "/proc/sys/kernel/random/uuid"},
};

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
  // The result is dropped on purpose of the side effect: when the store holds no identifier yet,
  // this call creates one and stores it.
  installationId(app.sdk());
  for (const IdentifierFile& file : kIdentifierFiles) putValue(output, file.key, readFirstLine(file.path));
  struct utsname kernel {};
  // If uname fails, both keys stay unset instead of holding the empty text of the zeroed struct.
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
