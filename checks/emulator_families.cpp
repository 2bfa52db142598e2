// The emulator checks' pass: the signs of emulator_checks.cpp against the device, and the rule
// that turns the signs seen into families.
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "checks/code_names.h"
#include "checks/device_lines.h"
#include "checks/emulator_checks.h"
#include "checks/material_lines.h"
#include "platform/syscall.h"
#include "platform/system_properties.h"

namespace risk {
namespace {

// Bounds one reading of a /proc table, which is opened afresh for each module or driver sign.
constexpr size_t kProcTableBytes = 256 << 10;

bool textMatches(const EmulatorSign& sign, std::string_view pattern, std::string_view text) {
  if (sign.prefix) return text.substr(0, pattern.size()) == pattern;
  if (sign.suffix) return text.size() >= pattern.size() && text.substr(text.size() - pattern.size()) == pattern;
  return text == pattern;
}

// Sets `seen` to what the device shows of the sign; false when it shows nothing.
bool showSign(const EmulatorSign& sign, std::string& seen) {
  const std::string subject(sign.subject);
  if (sign.source == SignSource::Path) {
    struct stat status {};
    if (sys::lstat(subject.c_str(), &status) != 0) return false;
    seen = subject;
    return true;
  }
  if (sign.source == SignSource::Property) {
    std::string value;
    if (!platform::readPropertyValue(subject, value)) return false;
    if (sign.valueGiven && !textMatches(sign, sign.value, value)) return false;
    seen.assign(subject).append("=").append(value);
    return true;
  }
  const bool module = sign.source == SignSource::Module;
  DeviceLineReader table(module ? "/proc/modules" : "/proc/tty/drivers", kProcTableBytes);
  for (std::string line; table.next(line);) {
    const std::string_view name = std::string_view(line).substr(0, line.find_first_of(" \t"));
    if (name.empty() || !textMatches(sign, sign.subject, name)) continue;
    seen.assign(module ? "module " : "driver ").append(name);
    return true;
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

}  // namespace

bool parseEmulatorSign(uint32_t code, std::string_view entry, EmulatorSign& sign) {
  static constexpr std::string_view kSources[] = {"path ", "prop ", "module ", "driver "};
  static constexpr std::string_view kWeights = "DSHX";
  if (entry.size() < 3 || entry[1] != ' ' || kWeights.find(entry[0]) == std::string_view::npos) return false;
  sign = EmulatorSign{code, static_cast<SignWeight>(kWeights.find(entry[0])), SignSource::Path, {}, {}, false, false, false};
  entry.remove_prefix(2);
  size_t source = 0;
  while (source < 4 && entry.substr(0, kSources[source].size()) != kSources[source]) ++source;
  if (source == 4) return false;
  sign.source = static_cast<SignSource>(source);
  entry.remove_prefix(kSources[source].size());
  sign.prefix = sign.source != SignSource::Path && !entry.empty() && entry.back() == '*';
  if (sign.prefix) entry.remove_suffix(1);
  const size_t equals = sign.source == SignSource::Property ? entry.find('=') : std::string_view::npos;
  sign.valueGiven = equals != std::string_view::npos;
  sign.subject = entry.substr(0, equals);
  if (sign.valueGiven) sign.value = entry.substr(equals + 1);
  sign.suffix = !sign.prefix && !sign.value.empty() && sign.value.front() == '*';
  if (sign.suffix) sign.value.remove_prefix(1);
  return !sign.subject.empty();
}

void FamilyDecision::add(uint32_t code, SignWeight weight, std::string_view seen) {
  if (code >= kCodeLimit) return;
  Tally& tally = tallies_[code];
  if (weight == SignWeight::RulesOut) {
    tally.ruledOut = true;
    return;
  }
  tally.decisive = tally.decisive || weight == SignWeight::Decisive;
  tally.weight += weight == SignWeight::Decisive ? 2 : 1;
  tally.androidSign = tally.androidSign || weight != SignWeight::Hypervisor;
  tally.seen.append(tally.seen.empty() ? "" : ", ").append(seen);
}

std::vector<EmulatorFamily> FamilyDecision::families() const {
  const auto isDecided = [this](uint32_t code) {
    const Tally& tally = tallies_[code];
    return tally.weight >= 2 && tally.androidSign && !tally.ruledOut;
  };
  bool knownFamily = false;
  for (uint32_t code = 0; code < kCodeLimit; ++code) knownFamily = knownFamily || (code != kTranslatingDesktopFamily && isDecided(code));
  std::vector<EmulatorFamily> families;
  for (uint32_t code = 0; code < kCodeLimit; ++code) {
    const Tally& tally = tallies_[code];
    if (!isDecided(code)) continue;
    if (code == kTranslatingDesktopFamily && !tally.decisive && knownFamily) continue;
    families.push_back({code, familyName(code)});
    families.back().text.append(": ").append(tally.seen);
  }
  return families;
}

std::vector<EmulatorFamily> findEmulatorFamilies() {
  FamilyDecision decision;
  MaterialLines lines(emulatorSignText());
  uint32_t code;
  std::string_view entry;
  EmulatorSign sign;
  std::string seen;
  while (lines.next(code, entry)) {
    // An entry that does not parse is passed over, and the rest of the material still counts.
    if (parseEmulatorSign(code, entry, sign) && showSign(sign, seen)) decision.add(code, sign.weight, seen);
  }
  return decision.families();
}

}  // namespace risk
