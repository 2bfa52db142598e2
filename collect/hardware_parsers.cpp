/*
 * Pure text and number rules that turn lines and sizes already in memory into reportable values;
 * nothing here opens a file. Cpuinfo lines go one by one through matchLine, and trim belongs after
 * the last of them, because stored values still carry the space behind the colon. The other
 * functions keep no state and work in any order.
 */
#include "collect/hardware_parsers.h"

#include <cstdio>

namespace risk {
namespace {

void matchField(const std::string& line, const char* name, std::string& value) {
  // The name is looked for anywhere in the line, value included. A match with nothing after its
  // colon leaves the field empty, so a later line can still fill it.
  if (!value.empty() || line.find(name) == std::string::npos) return;
  const size_t colon = line.find(':');
  value = colon == std::string::npos ? line : line.substr(colon + 1);
}

void trimSpaces(std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

void CpuInfoFields::matchLine(const std::string& line) {
  matchField(line, "Hardware", hardware);
  matchField(line, "module name", moduleName);
  matchField(line, "Features", features);
  matchField(line, "Processor", processor);
  matchField(line, "vendor_id", vendorId);
  matchField(line, "flags", flags);
}

void CpuInfoFields::trim() {
  for (std::string* field : {&hardware, &moduleName, &features, &processor, &vendorId, &flags}) {
    trimSpaces(*field);
  }
}

std::string sizeText(int64_t bytes) {
  const int64_t kilobytes = bytes / 1024;
  int64_t value = kilobytes;
  char unit = 'K';
  // The switch to M comes at 1025 whole kilobytes: 1048576 bytes stay "1024K", while 1049600 bytes
  // become "1M". Shifts drop the remainder.
  if (bytes > 1049599) {
    value = kilobytes >> 10;
    unit = 'M';
  }
  // Only an M value can exceed 1024 here, so 1024 megabytes print as "1024M" and 1025 as "1G".
  if (value > 1024) {
    value >>= 10;
    unit = 'G';
  }
  char text[32];
  std::snprintf(text, sizeof text, "%lld%c", static_cast<long long>(value), unit);
  return text;
}

std::vector<std::string> splitAtSpaces(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t space = line.find(' ', start);
    if (space == std::string::npos) {
      // The rest is pushed even when empty, so an empty line gives one empty field.
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, space - start));
    start = space + 1;
  }
}

bool isReportedMountPoint(const std::string& mountPoint) {
  static const char* const kMountPoints[] = {"/",       "/system",  "/data",         "/system_ext",
                                             "/vendor", "/product", "/etc/hostname"};
  for (const char* reported : kMountPoints) {
    if (mountPoint == reported) return true;
  }
  return false;
}

uint32_t fontNamesDigest(const std::string& joinedNames) {
  const size_t units = (joinedNames.size() + 1) / 2;
  uint32_t digest = 0;
  for (size_t i = 0; i < units; ++i) {
    // The text's terminating zero byte is the high half of an odd-length text's last unit.
    const auto low = static_cast<unsigned char>(joinedNames[2 * i]);
    const auto high = 2 * i + 1 < joinedNames.size() ? static_cast<unsigned char>(joinedNames[2 * i + 1]) : 0u;
    const uint32_t unit = low | (static_cast<uint32_t>(high) << 8);
    // Position decides the shift, so swapped units change the digest: "abc" gives 0x6261 ^ (0x63
    // << 1) = 0x62A7. The largest shift, 15, still fits 32 bits.
    digest ^= unit << (i % 16);
  }
  return digest;
}

}  // namespace risk
