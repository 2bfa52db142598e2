// The emulator checks' pass: the signs of emulator_checks.cpp against the device, and the rule
// that turns the signs seen into families.
#include <sys/stat.h>

#include <map>
#include <string>

#include "checks/code_names.h"
#include "checks/device_lines.h"
#include "checks/emulator_checks.h"
#include "platform/syscall.h"
#include "platform/system_properties.h"

namespace risk {
namespace {

constexpr size_t kProcTableBytes = 256 << 10;

bool textMatches(SignMatch match, const std::string& text, const char* pattern) {
  switch (match) {
    case SignMatch::Present:
      return true;
    case SignMatch::Equals:
      return text == pattern;
    case SignMatch::Prefix:
      return text.compare(0, std::char_traits<char>::length(pattern), pattern) == 0;
  }
  return false;
}

const char* familyName(uint32_t code) {
  const ShortNameTable names = emulatorFamilyNames();
  for (size_t i = 0; i < names.count; ++i) {
    if (names.entries[i].code == code) return names.entries[i].name;
  }
  return "emulator";
}

// The /proc tables are read once per pass, and only when a sign needs them.
class ListedNames {
 public:
  explicit ListedNames(const char* path) : path_(path) {}
  const std::string* find(const EmulatorSign& sign) {
    if (!read_) {
      names_ = firstColumns(path_);
      read_ = true;
    }
    for (const std::string& name : names_) {
      if (textMatches(sign.match, name, sign.subject)) return &name;
    }
    return nullptr;
  }

 private:
  const char* path_;
  bool read_ = false;
  std::vector<std::string> names_;
};

}  // namespace

std::vector<std::string> firstColumns(const char* path) {
  std::vector<std::string> names;
  DeviceLineReader table(path, kProcTableBytes);
  for (std::string line; table.next(line);) {
    const size_t begin = line.find_first_not_of(" \t");
    if (begin == std::string::npos) continue;
    names.push_back(line.substr(begin, line.find_first_of(" \t", begin) - begin));
  }
  return names;
}

std::vector<SeenSign> findEmulatorSigns() {
  std::vector<SeenSign> seen;
  ListedNames modules("/proc/modules");
  ListedNames drivers("/proc/tty/drivers");
  for (const EmulatorSign& sign : emulatorSigns()) {
    switch (sign.source) {
      case SignSource::Path: {
        struct stat status {};
        if (sys::lstat(sign.subject, &status) == 0) seen.push_back({&sign, sign.subject});
        break;
      }
      case SignSource::Property: {
        std::string value;
        if (platform::readPropertyValue(sign.subject, value) && textMatches(sign.match, value, sign.value)) {
          seen.push_back({&sign, std::string(sign.subject) + "=" + value});
        }
        break;
      }
      case SignSource::Module:
        if (const std::string* name = modules.find(sign)) seen.push_back({&sign, "module " + *name});
        break;
      case SignSource::Driver:
        if (const std::string* name = drivers.find(sign)) seen.push_back({&sign, "driver " + *name});
        break;
    }
  }
  return seen;
}

std::vector<EmulatorFamily> decideEmulatorFamilies(const std::vector<SeenSign>& seen) {
  struct Tally {
    int weight = 0;
    bool androidSign = false;
    std::string seen;
  };
  std::map<uint32_t, Tally> tallies;
  for (const SeenSign& sign : seen) {
    Tally& tally = tallies[sign.sign->code];
    tally.weight += sign.sign->weight == SignWeight::Decisive ? 2 : 1;
    tally.androidSign = tally.androidSign || sign.sign->weight != SignWeight::Hypervisor;
    tally.seen += (tally.seen.empty() ? "" : ", ") + sign.seen;
  }
  std::vector<EmulatorFamily> families;
  for (const auto& [code, tally] : tallies) {
    if (tally.weight >= 2 && tally.androidSign) {
      families.push_back({code, std::string(familyName(code)) + ": " + tally.seen});
    }
  }
  return families;
}

}  // namespace risk
