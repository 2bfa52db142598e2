#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "checks/check_steps.h"
#include "checks/code_names.h"
#include "checks/emulator_checks.h"
#include "checks/material_lines.h"
#include "checks/tests/device_under_test.h"
#include "events/risk_event.h"

namespace risk {
namespace {

using testing::CapturedDevice;
using testing::RecordedEvents;

const std::string kDevices = std::string(RISK_TEST_DATA_DIR) + "/emulators/";

// Every sign of the material; an entry that does not read as a sign fails the test.
std::vector<EmulatorSign> signs() {
  std::vector<EmulatorSign> signs;
  MaterialLines lines(emulatorSignText());
  uint32_t code;
  std::string_view entry;
  EmulatorSign sign;
  while (lines.next(code, entry)) {
    EXPECT_TRUE(parseEmulatorSign(code, entry, sign)) << entry;
    signs.push_back(sign);
  }
  return signs;
}

TEST(EmulatorMaterial, SignsReadAsWritten) {
  struct Case {
    const char* entry;
    SignWeight weight;
    SignSource source;
    const char* subject;
    const char* value;
    bool valueGiven;
    bool prefix;
  } cases[] = {
      {"D path /system/bin/nox-prop", SignWeight::Decisive, SignSource::Path, "/system/bin/nox-prop", "", false, false},
      {"S prop ro.product.model=Android SDK built for*", SignWeight::Supporting, SignSource::Property,
       "ro.product.model", "Android SDK built for", true, true},
      {"D prop init.svc.noxd", SignWeight::Decisive, SignSource::Property, "init.svc.noxd", "", false, false},
      {"H module vboxguest", SignWeight::Hypervisor, SignSource::Module, "vboxguest", "", false, false},
      {"S driver goldfish*", SignWeight::Supporting, SignSource::Driver, "goldfish", "", false, true},
  };
  for (const Case& c : cases) {
    EmulatorSign sign{};
    ASSERT_TRUE(parseEmulatorSign(7, c.entry, sign)) << c.entry;
    EXPECT_EQ(sign.code, 7u);
    EXPECT_EQ(sign.weight, c.weight) << c.entry;
    EXPECT_EQ(sign.source, c.source) << c.entry;
    EXPECT_EQ(sign.subject, c.subject) << c.entry;
    EXPECT_EQ(sign.value, c.value) << c.entry;
    EXPECT_EQ(sign.valueGiven, c.valueGiven) << c.entry;
    EXPECT_EQ(sign.prefix, c.prefix) << c.entry;
  }
  EmulatorSign sign{};
  EmulatorSign rulesOut{};
  ASSERT_TRUE(parseEmulatorSign(23, "X prop ro.product.device=*_cheets", rulesOut));
  EXPECT_EQ(rulesOut.weight, SignWeight::RulesOut);
  EXPECT_EQ(rulesOut.value, "_cheets");
  EXPECT_TRUE(rulesOut.suffix);
  EXPECT_FALSE(rulesOut.prefix);
  for (const char* bad : {"", "D", "Q path /a", "D file /a", "D path ", "D prop =1"}) {
    EXPECT_FALSE(parseEmulatorSign(7, bad, sign)) << bad;
  }
}

std::vector<uint32_t> codesOf(const std::vector<EmulatorFamily>& families) {
  std::vector<uint32_t> codes;
  for (const EmulatorFamily& family : families) codes.push_back(family.code);
  return codes;
}

std::string nameOf(uint32_t code) {
  const ShortNameTable names = emulatorFamilyNames();
  for (size_t i = 0; i < names.count; ++i) {
    if (names.entries[i].code == code) return names.entries[i].name;
  }
  return "";
}

// Captured devices: each family's emulator, and real devices or machines that show only a
// weak sign or a hypervisor's.
struct DeviceCase {
  const char* device;
  std::vector<uint32_t> families;
};
const DeviceCase kDeviceCases[] = {
    {"android_emulator", {1}},
    {"genymotion", {2}},
    {"bluestacks", {3}},
    {"nox", {4}},  // a VirtualBox guest as well, which alone makes no Genymotion
    {"mumu", {5}},
    {"ldplayer", {6}},
    {"memu", {7}},
    {"tiantian", {16}},
    {"droid4x", {18}},
    {"andy", {19}},
    {"windroy", {20}},
    {"itools", {21}},
    {"amiduos", {22}},
    {"android_x86", {23}},
    {"windows_subsystem", {24}},
    {"real_custom_rom_phone", {}},
    {"real_dual_screen_phone", {}},
    {"real_generic_tablet", {}},
    {"linux_virtualbox_guest", {}},
    {"old_virtual_machine_leftover", {}},
};

TEST(EmulatorFamilies, CapturedDevicesDecideTheirFamilyAlone) {
  for (const DeviceCase& c : kDeviceCases) {
    CapturedDevice device(kDevices + c.device);
    const std::vector<EmulatorFamily> families = findEmulatorFamilies();
    EXPECT_EQ(codesOf(families), c.families) << c.device;
    for (const EmulatorFamily& family : families) {
      EXPECT_EQ(family.text.rfind(nameOf(family.code) + ": ", 0), 0u) << family.text;
    }
  }
}

TEST(EmulatorFamilies, EveryFamilyHasANameAnAllowedCodeAndACase) {
  const std::set<uint32_t> allowed = {1, 2, 3, 4, 5, 6, 7, 16, 18, 19, 20, 21, 22, 23, 24};
  std::set<uint32_t> named;
  const ShortNameTable names = emulatorFamilyNames();
  for (size_t i = 0; i < names.count; ++i) {
    EXPECT_EQ(names.entries[i].type, EVENT_EMULATOR);
    EXPECT_TRUE(allowed.count(names.entries[i].code)) << names.entries[i].name;
    EXPECT_TRUE(named.insert(names.entries[i].code).second) << "code named twice: " << names.entries[i].code;
  }
  std::set<uint32_t> signed_;
  for (const EmulatorSign& sign : signs()) {
    EXPECT_TRUE(named.count(sign.code)) << sign.subject;
    signed_.insert(sign.code);
  }
  std::set<uint32_t> cased;
  for (const DeviceCase& c : kDeviceCases) cased.insert(c.families.begin(), c.families.end());
  EXPECT_EQ(signed_, named);
  EXPECT_EQ(cased, named);
}

TEST(EmulatorFamilies, TextsNameWhatMatched) {
  CapturedDevice device(kDevices + "nox");
  const std::vector<EmulatorFamily> families = findEmulatorFamilies();
  ASSERT_EQ(families.size(), 1u);
  EXPECT_EQ(families[0].text, "nox: /system/bin/nox-prop, /init.nox.rc, ro.hardware=nox, init.svc.noxd=running");
  CapturedDevice emulator(kDevices + "android_emulator");
  const std::vector<EmulatorFamily> sdk = findEmulatorFamilies();
  ASSERT_EQ(sdk.size(), 1u);
  EXPECT_EQ(sdk[0].text,
            "android_emulator: ro.kernel.qemu=1, ro.hardware=ranchu, ro.product.model=sdk_gphone64_x86_64, "
            "/dev/qemu_pipe, driver goldfish_tty");
}

// A sign seen: the nth (from 0) of the family with that weight.
struct Seen {
  uint32_t code;
  SignWeight weight;
  int nth;
};

std::vector<uint32_t> decided(const std::vector<Seen>& seen) {
  FamilyDecision decision;
  for (const Seen& s : seen) {
    int nth = s.nth;
    bool found = false;
    for (const EmulatorSign& sign : signs()) {
      if (sign.code == s.code && sign.weight == s.weight && nth-- == 0) {
        decision.add(sign.code, sign.weight, sign.subject);
        found = true;
        break;
      }
    }
    EXPECT_TRUE(found) << "no such sign of " << s.code;
  }
  return codesOf(decision.families());
}

TEST(EmulatorFamilies, NoSingleWeakSignDecides) {
  const Seen vboxModule{2, SignWeight::Hypervisor, 0};
  const Seen vboxDevice{2, SignWeight::Hypervisor, 2};
  const Seen translatorBridge{23, SignWeight::Supporting, 1};  // the native bridge names libhoudini
  const Seen translatorAbi{23, SignWeight::Supporting, 4};     // x86 first among the ABIs
  struct Case {
    const char* name;
    std::vector<Seen> seen;
    std::vector<uint32_t> families;
  } cases[] = {
      {"nothing", {}, {}},
      {"one supporting sign", {{1, SignWeight::Supporting, 0}}, {}},
      {"one hypervisor sign", {vboxModule}, {}},
      {"two hypervisor signs", {vboxModule, vboxDevice}, {}},
      {"a decisive sign", {{4, SignWeight::Decisive, 0}}, {4}},
      {"two supporting signs", {{24, SignWeight::Supporting, 0}, {24, SignWeight::Supporting, 1}}, {24}},
      {"hypervisor and supporting", {vboxModule, {2, SignWeight::Supporting, 0}}, {2}},
      {"weak signs of two families", {{1, SignWeight::Supporting, 0}, {2, SignWeight::Supporting, 0}}, {}},
      {"two families", {{7, SignWeight::Decisive, 0}, {4, SignWeight::Decisive, 0}}, {4, 7}},
      {"a translator's two signs", {translatorBridge, translatorAbi}, {23}},
      {"a translator's signs ruled out", {translatorBridge, translatorAbi, {23, SignWeight::RulesOut, 0}}, {}},
      {"a translator's signs beside a known family", {translatorBridge, translatorAbi, {3, SignWeight::Decisive, 0}},
       {3}},
      {"a decisive Android-x86 sign beside a known family", {{23, SignWeight::Decisive, 0}, {3, SignWeight::Decisive, 0}},
       {3, 23}},
  };
  for (const Case& c : cases) EXPECT_EQ(decided(c.seen), c.families) << c.name;
}

// Property sets of the signs added for families users reported missed, as the sources cited in
// the material show them: each case a device of its own.
TEST(EmulatorFamilies, PropertySetsOfTranslatorsCuttlefishAndChromebooks) {
  const std::string armPhone = "ro.product.cpu.abilist=arm64-v8a,armeabi-v7a,armeabi\nro.hardware=qcom\n";
  const std::string x86Abis = "ro.product.cpu.abilist=x86_64,x86,arm64-v8a,armeabi-v7a,armeabi\n";
  const struct {
    const char* name;
    std::string properties;
    const char* file;
    std::vector<uint32_t> families;
    const char* text;
  } cases[] = {
      {"a real arm64 phone", armPhone, nullptr, {}, nullptr},
      {"an arm64 phone whose runtime names a bridge", armPhone + "ro.dalvik.vm.native.bridge=0\n", nullptr, {}, nullptr},
      {"Cuttlefish", "ro.hardware=cutf_cvm\nro.product.cpu.abilist=x86_64,x86\n", nullptr, {1},
       "android_emulator: ro.hardware=cutf_cvm"},
      {"an x86 emulator with libhoudini", x86Abis + "ro.dalvik.vm.native.bridge=libhoudini.so\n", nullptr, {23},
       "android_x86: ro.dalvik.vm.native.bridge=libhoudini.so, "
       "ro.product.cpu.abilist=x86_64,x86,arm64-v8a,armeabi-v7a,armeabi"},
      {"an x86 emulator with libndk_translation", x86Abis + "ro.dalvik.vm.native.bridge=libndk_translation.so\n",
       nullptr, {23}, nullptr},
      {"a bridge alone, ARM ABIs", armPhone + "ro.dalvik.vm.native.bridge=libhoudini.so\n", nullptr, {}, nullptr},
      {"x86 ABIs alone (a native x86 build)", x86Abis, nullptr, {}, nullptr},
      {"a Chromebook", x86Abis + "ro.dalvik.vm.native.bridge=libhoudini.so\nro.product.device=eve_cheets\n", nullptr,
       {}, nullptr},
      {"a Chromebook, newer name", x86Abis + "ro.dalvik.vm.native.bridge=libndk_translation.so\n"
                                             "ro.product.device=cheets_octopus\n",
       nullptr, {}, nullptr},
      {"BlueStacks 5 with its translator", x86Abis + "ro.dalvik.vm.native.bridge=libhoudini.so\n",
       "/data/.bstconf.prop", {3}, "bluestacks: /data/.bstconf.prop"},
  };
  for (const auto& c : cases) {
    testing::DeviceUnderTest device;
    ASSERT_TRUE(device.ready());
    device.setProperties(c.properties);
    if (c.file != nullptr) device.addFile(c.file);
    const std::vector<EmulatorFamily> families = findEmulatorFamilies();
    EXPECT_EQ(codesOf(families), c.families) << c.name;
    if (c.text != nullptr && !families.empty()) {
      EXPECT_EQ(families[0].text, c.text) << c.name;
    }
  }
}

TEST(EmulatorChecks, ReportsEachFamilyOnceAndThisMachineNone) {
  {
    RecordedEvents recorded;
    runEmulatorChecks();
    EXPECT_TRUE(recorded.events().empty()) << "this machine is no Android emulator";
  }
  CapturedDevice device(kDevices + "memu");
  RecordedEvents recorded;
  runEmulatorChecks();
  const std::vector<RecordedEvents::Event> expected = {
      {EVENT_EMULATOR, 7, "memu: /system/bin/microvirtd, init.svc.microvirtd=running"}};
  EXPECT_EQ(recorded.events(), expected);
}

}  // namespace
}  // namespace risk
