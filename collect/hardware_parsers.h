#pragma once
// Text rules of the hardware collectors, kept apart from their file reading.
#include <cstdint>
#include <string>
#include <vector>

namespace risk {

// The six /proc/cpuinfo fields; the first line naming a field wins.
struct CpuInfoFields {
  std::string hardware;
  std::string moduleName;
  std::string features;
  std::string processor;
  std::string vendorId;
  std::string flags;

  void matchLine(const std::string& line);
  // Leading and trailing spaces (only ' ') removed from every field.
  void trim();
};

// A byte count as a number and one unit letter: "512M", "1024K", "64G".
std::string sizeText(int64_t bytes);

// The /proc/mounts line split at every single space, empty fields kept.
std::vector<std::string> splitAtSpaces(const std::string& line);
// Mount points that mem_info reports.
bool isReportedMountPoint(const std::string& mountPoint);

// Digest of the joined font names ("a.ttf_b.ttf_"), read as little-endian 16-bit units.
uint32_t fontNamesDigest(const std::string& joinedNames);
// True when fonts_hash leaves out a directory entry of this d_type (bit value 4 set).
inline bool isSkippedFontEntry(unsigned char type) { return (type & 4) != 0; }

}  // namespace risk
