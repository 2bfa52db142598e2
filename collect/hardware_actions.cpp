// Hardware and running-system actions.
#include <dirent.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "collect/action_output.h"
#include "collect/actions.h"
#include "collect/device_readers.h"
#include "collect/hardware_parsers.h"
#include "collect/host_answers.h"
#include "platform/system_properties.h"
#include "common/json.h"
#include "platform/device_files.h"
#include "platform/file_system_stats.h"

namespace risk {
namespace {

std::string decimal(long long value) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld", value);
  return text;
}

CpuInfoFields readCpuInfo() {
  CpuInfoFields fields;
  OpenFile file(platform::devicePath("/proc/cpuinfo"), "r");
  if (file.get() == nullptr) return fields;
  // A line longer than 255 characters reaches matchLine in several pieces.
  char line[256];
  while (std::fgets(line, sizeof line, file.get()) != nullptr) fields.matchLine(line);
  fields.trim();
  return fields;
}

// One whole line without its terminator, however long; false at the end of the file.
bool readLine(FILE* file, std::string& line) {
  // The caller reuses one string for all lines, so the previous one must go first.
  line.clear();
  char chunk[512];
  while (std::fgets(chunk, sizeof chunk, file) != nullptr) {
    line += chunk;
    // A chunk without a newline is only part of a line: one of 600 characters, newline included,
    // arrives as 511 and then 89.
    if (!line.empty() && line.back() == '\n') break;
  }
  // Empty here means that nothing was read. A blank line still holds its newline at this point, so
  // it returns true with "".
  if (line.empty()) return false;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return true;
}

// Needs at least three fields, in the order device, mount point, type; memInfo checks the count
// before calling.
json::Value mountRecord(const std::vector<std::string>& fields) {
  json::Value record = json::Value::object();
  record["path"] = fields[1];
  record["dev"] = fields[0];
  record["type"] = fields[2];
  platform::FileSystemStats stats;
  // Without statistics, or with zero blocks, the record keeps only path, dev and type.
  if (platform::fileSystemStats(fields[1].c_str(), stats) && stats.blocks != 0) {
    const auto blockSize = static_cast<int64_t>(stats.blockSize);
    const auto blocks = static_cast<int64_t>(stats.blocks);
    const auto freeBlocks = static_cast<int64_t>(stats.freeBlocks);
    // The products are taken in 64 bits. With blocks of 4096 bytes, 1000 in total and 250 free,
    // sizeText gets 4096000 here, then 3072000 used and 1024000 free.
    record["size"] = sizeText(blocks * blockSize);
    record["used"] = sizeText((blocks - freeBlocks) * blockSize);
    record["free"] = sizeText(freeBlocks * blockSize);
  }
  return record;
}

// Joins the names in the order readdir gives them, with "_" after each, the last included, as in
// "A.ttf_B.ttf_". A directory that does not open gives "", and fontsHash then digests that.
std::string fontNames() {
  std::string joined;
  DIR* directory = ::opendir(platform::devicePath("/system/fonts").c_str());
  if (directory == nullptr) return joined;
  while (const dirent* entry = ::readdir(directory)) {
    if (isSkippedFontEntry(entry->d_type)) continue;
    joined += entry->d_name;
    joined += '_';
  }
  ::closedir(directory);
  return joined;
}

}  // namespace

void cpuInfo(RiskApp&, StringMap& output, void*) {
  const CpuInfoFields fields = readCpuInfo();
  // Written without putValue, so K30 is there even when sysconf fails, as "-1".
  output["K30"] = decimal(::sysconf(_SC_NPROCESSORS_CONF));
  putValue(output, "K31", fields.features);
  putValue(output, "K32", fields.flags);
  putValue(output, "K33", fields.hardware);
  // readFirstLine keeps the newline, so the values read this way end in one when the file's line
  // does; a file that cannot be read leaves its key out.
  putValue(output, "K34", readFirstLine("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"));
  putValue(output, "K35", readFirstLine("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_min_freq"));
  putValue(output, "K36", fields.moduleName);
  putValue(output, "K37", fields.processor);
  putValue(output, "K38", fields.vendorId);
  putValue(output, "K39", readFirstLine("/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq"));
  putValue(output, "K40", readFirstLine("/sys/class/thermal/thermal_zone0/temp"));
  putValue(output, "K41", readFirstLine("/sys/devices/system/cpu/present"));
}

void memInfo(RiskApp&, StringMap& output, void*) {
  mergeHostObject(output, HostText::Memory);
  OpenFile file(platform::devicePath("/proc/mounts"), "r");
  if (file.get() == nullptr) return;
  json::Value records = json::Value::array();
  std::string line;
  while (readLine(file.get(), line)) {
    const std::vector<std::string> fields = splitAtSpaces(line);
    // The count is tested first, as fields[1] here and fields[2] in mountRecord would otherwise be
    // read past the end.
    if (fields.size() < 3 || !isReportedMountPoint(fields[1])) continue;
    records.push_back(mountRecord(fields));
  }
  // K69 is left out, not written as an empty array, when no mount is reported.
  if (!records.empty()) output["K69"] = json::dump(records);
}

void fontsHash(RiskApp&, StringMap& output, void*) {
  // The largest 32-bit value, 4294967295, takes ten digits and a terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%u", fontNamesDigest(fontNames()));
  output["K60"] = text;
}

void timesInfo(RiskApp&, StringMap& output, void*) {
  timeval now {};
  ::gettimeofday(&now, nullptr);
  // Widened before multiplying, so a 32-bit tv_sec cannot overflow. 1700000000 s and 123456 us
  // give 1700000000123.
  output["K200"] = decimal(static_cast<long long>(now.tv_sec) * 1000 + now.tv_usec / 1000);
  mergeHostObject(output, HostText::Times);
  const std::string uptime = readFirstLine("/proc/uptime");
  if (uptime.empty()) return;
  float up = 0;
  float idle = 0;
  // Unless both numbers parse, up counts as 0 and K202 becomes the current time; K205 still gets
  // the raw text.
  if (std::sscanf(uptime.c_str(), "%f %f", &up, &idle) != 2) up = 0;
  ::gettimeofday(&now, nullptr);
  // Start time in whole seconds, from a clock read again after the uptime: 1700000500 with an
  // uptime of 500.75 gives 1700000000.
  output["K202"] = decimal(static_cast<long long>(now.tv_sec) - static_cast<long long>(up));
  output["K205"] = uptime;
}

void btInfo(RiskApp&, StringMap& output, void*) {
  mergeHostObject(output, HostText::Bluetooth);
  std::string path;
  // The property holds the path of the file to read; without it only the host's members are
  // reported.
  if (!platform::readPropertyValue("ro.bt.bdaddr_path", path)) return;
  OpenFile file(platform::devicePath(path.c_str()), "r");
  if (file.get() == nullptr) return;
  std::string joined;
  char line[1023];
  while (std::fgets(line, sizeof line, file.get()) != nullptr) {
    size_t length = std::strlen(line);
    // A line that begins with a zero byte has length 0, and line[length - 1] below would then
    // index before the buffer.
    if (length == 0) continue;
    if (line[length - 1] == '\n') line[--length] = '\0';
    joined.append(line, length);
    joined += ',';
  }
  // Drops the comma after the last line: "a" and "b" were joined as "a,b," and are stored as
  // "a,b".
  if (!joined.empty()) output["K84"] = joined.substr(0, joined.size() - 1);
}

void gpuInfo(RiskApp&, StringMap& output, void*) { mergeHostObject(output, HostText::Graphics); }
void screenInfo(RiskApp&, StringMap& output, void*) { mergeHostObject(output, HostText::Screen); }
void batteryInfo(RiskApp&, StringMap& output, void*) { mergeHostObject(output, HostText::Battery); }
void audioInfo(RiskApp&, StringMap& output, void*) { mergeHostObject(output, HostText::Audio); }
void settingInfo(RiskApp&, StringMap& output, void*) { mergeHostObject(output, HostText::Settings); }
void sensorInfo(RiskApp&, StringMap& output, void*) { putHostText(output, "K120-md5", HostText::SensorDigest); }
void inputDevices(RiskApp&, StringMap& output, void*) { putHostText(output, "K333", HostText::InputDevices); }
void readUsbState(RiskApp&, StringMap& output, void*) { putHostText(output, "K252", HostText::UsbState); }
void processName(RiskApp&, StringMap& output, void*) { putHostText(output, "K6", HostText::ProcessName); }

}  // namespace risk
