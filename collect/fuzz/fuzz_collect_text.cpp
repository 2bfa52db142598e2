// Device and host texts as the collectors read them: host JSON answers, the sub-info parcel
// dump, the local-socket table, /proc/cpuinfo and /proc/mounts lines, the skip list.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "checks/screen_tool.h"
#include "collect/action_output.h"
#include "collect/hardware_parsers.h"
#include "collect/phone_parcel.h"
#include "core/skip_list.h"

namespace {

// Traps instead of using assert, so a broken rule stops the fuzzer in builds with NDEBUG too.
void check(bool condition) {
  if (!condition) __builtin_trap();
}

void parseLines(const std::string& text) {
  risk::PhoneParcelParser parcel;
  risk::CpuInfoFields cpu;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline ends at the last character: in "a\nbc" the second line has
    // start 2 and end 3, giving "bc", and start 4 ends the loop.
    if (end == std::string::npos) end = text.size() - 1;
    const std::string line = text.substr(start, end - start + 1);
    // The parcel parser sees the line up to its first zero byte, the other two the whole line.
    parcel.feedLine(line.c_str());
    cpu.matchLine(line);
    const auto fields = risk::splitAtSpaces(line);
    // A line holds at least one character here, so the split must yield a field.
    check(!fields.empty());
    if (fields.size() > 1) risk::isReportedMountPoint(fields[1]);
    start = end + 1;
  }
  cpu.trim();
  const std::string digits = parcel.digits();
  check(digits.size() <= 15);
  if (parcel.complete()) {
    // A complete parcel must give 12 to 15 hexadecimal digits.
    check(digits.size() >= 12);
    for (char c : digits) check(std::isxdigit(static_cast<unsigned char>(c)) != 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  risk::StringMap output;
  risk::mergeJsonObject(output, text);
  for (const auto& [key, value] : output) check(!key.empty() && !value.empty() && value != "null");
  parseLines(text);
  risk::findScreenToolIn(text);
  risk::fontNamesDigest(text);
  for (const std::string& name : risk::decodeSkipList(text)) check(!name.empty() && name.find('|') == std::string::npos);
  return 0;
}
