/*
 * Checks the collectors of device identifiers: system properties, identifier files, the phone
 * service dump, socket and event findings, and build markers. Files, properties and command output
 * come from a temporary tree reached through environment variables, and Java texts come from the
 * scripted host. Two kinds of gate run through the tests, the API level and the process-wide
 * privacy flags, which the shared fixture resets around each test. Flags, files and answers must
 * therefore be set before the action runs, and expected maps are compared whole to show a key that
 * slipped past its gate.
 */
#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "collect/actions.h"
#include "collect/device_readers.h"
#include "collect/identifier_caches.h"
#include "collect/installation_id.h"
#include "core/stored_names.h"
#include "collect/phone_parcel.h"
#include "platform/system_properties.h"
#include "collect_test_support.h"

namespace risk {
namespace {

using testing::CollectTest;
using testing::ScopedEnv;
using testing::TempTree;
using testing::fixtureText;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline runs to the end of the text. In "a\nb" the second round starts
    // at 2 and sets end to 2, which yields "b". Empty text gives no lines.
    if (end == std::string::npos) end = text.size() - 1;
    result.push_back(text.substr(start, end - start + 1));
    start = end + 1;
  }
  return result;
}

TEST(PhoneParcelParser, ReadsTheQuotedColumn) {
  // The characters between the quotes are what counts, with the dots left out: this row gives 3545
  // and the next 09501041, together twelve digits.
  const std::string row1 = "  0x00000000: 00000000 0000000f 00350033 00340035 '........3.5.4.5.'\n";
  const std::string row2 = "  0x00000010: 00390030 00350030 00300031 00310034 '0.9.5.0.1.0.4.1.'\n";
  struct Case {
    std::vector<std::string> rows;
    bool complete;
    // Two rows with twelve digits count as complete, one row with four does not. Being complete is
    // thus no promise of a full 15-digit number.
    const char* digits;
  } cases[] = {
      {lines(fixtureText("service_call_iphonesubinfo_1.imei")), true, "354509501041927"},
      {{row1, row2, "  0x00000020: 00320039 00000000                   '9.2.....        ')\n"}, true,
       "35450950104192"},
      {{row1, row2}, true, "354509501041"},
      {{row1}, false, "3545"},
      {{"Result: Parcel(00000000 '....')\n", row1}, false, "3545"},  // short lines are skipped
      // The refusal's message reaches the last group too; only its letters give it away.
      {lines(fixtureText("service_call_iphonesubinfo_1.refused")), false, "evicuirementifi"},
      {{"Result: Parcel(ffffffff 00000000 '........')\n"}, false, ""},
  };
  for (const Case& c : cases) {
    PhoneParcelParser parser;
    for (const std::string& row : c.rows) parser.feedLine(row.c_str());
    // Length alone does not complete a parse: the refusal yields 15 characters as well, but they
    // are letters.
    EXPECT_EQ(parser.complete(), c.complete) << c.rows[0];
    if (c.digits != nullptr) {
      EXPECT_EQ(parser.digits(), c.digits) << c.rows[0];
    }
  }
}

class IdentifierActions : public CollectTest {
 protected:
  void writeProperties(const std::string& text) {
    // The file is replaced as a whole, so properties of an earlier round do not linger into the
    // next.
    tree.write("/build.props", text);
  }
  TempTree tree;
  // Both variables take their paths from the tree, which must therefore be declared above them.
  ScopedEnv root{"RISK_FS_ROOT", tree.root()};
  ScopedEnv properties{"RISK_SYSTEM_PROPERTIES", tree.root() + "/build.props"};
};

// Every property of the first group and every gated one, each holding its own name.
const char* const kFirstGroup[] = {"K253", "K1040", "K1041", "K1042", "K1131", "K1091", "K1093", "K1265",
                                   "K1266", "K1267", "K1268", "K1155", "K1156", "K1157", "K1158", "K1159",
                                   "K1160", "K1151", "K1147", "K1276"};

std::string everyPropertyFile() {
  // The property ro.debuggable holds the text "null" so that a property which exists but has no
  // real value is covered as well.
  return "net.dns1=8.8.8.8\nwlan.interface=wlan0\nwlan.driver.status=ok\nwlan.driver.macaddr=a4:50:46:2c:7e:91\n"
         "ro.serialno=R58M123ABC\nro.boot.serialno=R58M123ABC\nro.boot.btmacaddr=a4:50:46:2c:7e:92\n"
         "persist.radio.imei=354509501041927\npersist.radio.imei1=354509501041927\n"
         "persist.radio.imei2=354509501041935\npersist.radio.meid=A1000012345678\n"
         "ro.ril.miui.imei0=354509501041927\nro.ril.miui.imei1=354509501041935\nro.ril.oem.imei=354509501041927\n"
         "ro.ril.oem.imei1=354509501041927\nro.ril.oem.imei2=354509501041935\nro.ril.oem.meid=A1000012345678\n"
         "ro.runtime.firstboot=1700000000000\nro.vendor.extension_library=libqti-perfd-client.so\n"
         "persist.service.bdroid.bdaddr=22:22:7a:1b:3c:4d\n"
         "ro.build.fingerprint=google/redfin/redfin:11/RQ3A.211001.001/7641976:user/release-keys\n"
         "ro.product.model=Pixel 5\nro.product.manufacturer=Google\nro.hardware=redfin\n"
         "phone.imei=354509501041927\nphone.imsi=460001234567890\nphone.simserial=89860012345678901234\n"
         "ril.iccid.sim1=89860012345678901234\nril.serialnumber=R58M123ABC\npersist.radio.device.imei=35450950\n"
         "persist.sys.oppo.device.imei=35450950\npersist.sys.updater.imei=35450950\nro.debuggable=null\n"
         "gsm.version.baseband=g7250-00195-210614-B-7489580\nro.build.version.sdk=30\n";
}

TEST_F(IdentifierActions, NativePropertiesGatesByApiLevelAndPrivacy) {
  writeProperties(everyPropertyFile());
  struct Case {
    int level;
    uint64_t flags;
    // Levels 29 and 16 lie just outside the range of the first group, yet the gated keys still
    // appear there, since those depend on flags alone. With flags 0 at level 28, seven keys of the
    // first group remain because they need no bit. Bit 1 then adds nine more of that group along
    // with K1240, K1270, K1274 and K1275.
    std::vector<std::string> present;  // among the gated and first-group keys
  } cases[] = {
      {29, ~uint64_t{0}, {"K1240", "K1241", "K1243", "K1219", "K1222", "K1270", "K1274", "K1275"}},
      {16, ~uint64_t{0}, {"K1240", "K1241", "K1243", "K1219", "K1222", "K1270", "K1274", "K1275"}},
      {28, 0, {"K253", "K1040", "K1041", "K1093", "K1151", "K1147", "K1276"}},
      {28, 1, {"K253", "K1040", "K1041", "K1093", "K1151", "K1147", "K1276", "K1265", "K1266", "K1267",
               "K1268", "K1155", "K1156", "K1157", "K1158", "K1159", "K1240", "K1270", "K1274", "K1275"}},
      {17, 4 | 8 | 16, {"K253", "K1040", "K1041", "K1042", "K1131", "K1091", "K1093", "K1160", "K1151",
                         "K1147", "K1276"}},
      {28, 2 | 32, {"K253", "K1040", "K1041", "K1093", "K1151", "K1147", "K1276", "K1241", "K1243",
                    "K1219", "K1222"}},
  };
  const std::vector<std::string> gated = {"K1240", "K1241", "K1243", "K1219", "K1222", "K1270", "K1274", "K1275"};
  for (const Case& c : cases) {
    // The flags are process-wide state, not an argument, so they must be set before the collector
    // runs in each round.
    setPrivacyFlags(c.flags);
    StringMap output;
    collectNativeProperties(output, c.level);
    std::vector<std::string> present;
    for (const char* key : kFirstGroup) {
      if (output.count(key) != 0) present.push_back(key);
    }
    for (const std::string& key : gated) {
      if (output.count(key) != 0) present.push_back(key);
    }
    std::vector<std::string> expected = c.present;
    // Both lists are sorted because the rows and the two key tables name their keys in different
    // orders; only membership matters.
    std::sort(expected.begin(), expected.end());
    std::sort(present.begin(), present.end());
    EXPECT_EQ(present, expected) << "level " << c.level << " flags " << c.flags;
    // Always read, and read twice where the list says so.
    EXPECT_EQ(output["K1062"], "google/redfin/redfin:11/RQ3A.211001.001/7641976:user/release-keys");
    EXPECT_EQ(output["K1111"], "Pixel 5");
    // One property may feed two keys: the model goes to K1111 and K303, and the SDK property to
    // K1074 and K1086. The latter show 30 from the file even in rows with another level, since
    // gating follows the level passed in.
    EXPECT_EQ(output["K303"], "Pixel 5");
    EXPECT_EQ(output["K138"], output["K307"]);
    EXPECT_EQ(output["K1074"], "30");
    EXPECT_EQ(output["K1086"], "30");
    EXPECT_EQ(output.count("K137"), 0u);  // "null" is not a value
  }
}

struct PropertyRead {
  bool firstGroup;  // read on API levels 17 to 28 only
  std::string key;
  std::string property;
  // The value is a mask and not a bit number: 4 means the third bit.
  uint64_t privacyBit;  // 0: always read
};

// The reads as listed in collect/tests/data/native_properties.reads, written down apart from the
// code so that a wrong key, name or gate in either shows.
std::vector<PropertyRead> listedPropertyReads() {
  std::vector<PropertyRead> reads;
  std::istringstream in(fixtureText("native_properties.reads"));
  std::string scope, key, property;
  uint64_t bit = 0;
  while (in >> scope) {
    if (scope[0] == '#') {
      // The comment's remaining words are read away up to the line end, with scope serving as
      // scratch space. Without this they would be taken for the fields of a read.
      std::getline(in, scope);
      continue;
    }
    in >> key >> property >> bit;
    // The word "first" marks a read bound to the API range; other scope words mean a read on every
    // level.
    reads.push_back({scope == "first", key, property, bit});
  }
  return reads;
}

TEST_F(IdentifierActions, NativePropertiesReadEveryListedPropertyUnderItsKey) {
  const std::vector<PropertyRead> reads = listedPropertyReads();
  // An unreadable or empty list would make the expected and the collected maps both empty, and the
  // comparison would then pass without testing anything.
  ASSERT_FALSE(reads.empty());
  std::string file;
  // Each property holds its own name after "v:", so a key filled from the wrong property shows in
  // its value and not merely in its presence.
  for (const PropertyRead& read : reads) file += read.property + "=v:" + read.property + "\n";
  writeProperties(file);
  const uint64_t all = ~uint64_t{0};
  struct Case {
    // The levels 17 and 28 are the inclusive ends of the range, and 16 and 29 the first values
    // beyond. The rows with one flag set show which keys hang on that bit alone.
    int level;
    uint64_t flags;
  } cases[] = {{28, all}, {17, all}, {29, all}, {16, all}, {28, 0}, {28, 1}, {28, 2},
               {28, 4},   {28, 8},   {28, 16},  {28, 32},  {30, 1}, {30, 32}};
  for (const Case& c : cases) {
    StringMap expected;
    for (const PropertyRead& read : reads) {
      // The two conditions are independent: a read of the first group with a privacy bit must pass
      // both, while a later read needs its bit on any level.
      if (read.firstGroup && (c.level < 17 || c.level > 28)) continue;
      if (read.privacyBit != 0 && (c.flags & read.privacyBit) == 0) continue;
      expected[read.key] = "v:" + read.property;
    }
    setPrivacyFlags(c.flags);
    StringMap output;
    collectNativeProperties(output, c.level);
    EXPECT_EQ(output, expected) << "level " << c.level << " flags " << c.flags;
  }
}

TEST_F(IdentifierActions, ApiLevelFromPropertyOrBuildProp) {
  struct Case {
    const char* property;  // null: absent
    const char* buildProp;  // null: no file
    // The property wins when it gives a usable number: 33 stands against 21 in the file. A value
    // of "0" falls through to the file and gives 29, "10" is raised to 16, and text that is no
    // number in either place ends at 16 too.
    int level;
  } cases[] = {
      {"28", nullptr, 28},  {"33", "ro.build.version.sdk=21\n", 33}, {nullptr, "ro.build.version.sdk=23\n", 23},
      {"0", "# begin build properties\nro.build.id=QQ3A\nro.build.version.sdk=29\n", 29},
      {nullptr, nullptr, 16}, {"10", nullptr, 16}, {"abc", "ro.build.version.sdk=x\n", 16},
  };
  for (const Case& c : cases) {
    writeProperties(c.property ? std::string("ro.build.version.sdk=") + c.property + "\n" : "");
    // The tree is shared by all rounds, so a build.prop from the round before has to go first or
    // it would answer for a row that wants none.
    std::filesystem::remove(tree.path("/system/build.prop"));
    if (c.buildProp) tree.write("/system/build.prop", c.buildProp);
    EXPECT_EQ(platform::readApiLevel(), c.level) << (c.property ? c.property : "-") << " / " << (c.buildProp ? c.buildProp : "-");
  }
}

TEST_F(IdentifierActions, ReadPropertyTellsAbsentFromEmpty) {
  writeProperties("ro.empty=\nro.present=value\n");
  // The old text shows that a failed read clears the result. Since an empty property leaves the
  // same empty value, the return value is the only way to tell the two apart.
  std::string value = "stale";
  EXPECT_FALSE(platform::readPropertyValue("ro.absent", value));
  EXPECT_EQ(value, "");
  EXPECT_TRUE(platform::readPropertyValue("ro.empty", value));
  EXPECT_EQ(value, "");
  EXPECT_TRUE(platform::readPropertyValue("ro.present", value));
  EXPECT_EQ(value, "value");
}

TEST_F(IdentifierActions, DeviceIdsReportsSocketsAndHostText) {
  // K3 is a number and is not merged, so no K3 is expected in the output.
  host.answer(HostText::DeviceIds, R"({"K2":"ffffffff-aaaa","K3":1})");
  tree.write("/proc/net/unix", fixtureText("proc_net_unix.scrcpy"));
  // The event's text becomes K3211-s, with K3211 set beside it. K321 and K321-s come from the
  // socket list instead, so the two findings do not depend on each other.
  sdk.eventList().addEvent(1000, 3, "remote assistance session");
  deviceIds(*app, output, nullptr);
  EXPECT_EQ(output, (StringMap{{"K2", "ffffffff-aaaa"},
                               {"K321", "true"},
                               {"K321-s", "scrcpy"},
                               {"K3211", "true"},
                               {"K3211-s", "remote assistance session"}}));
}

TEST_F(IdentifierActions, DeviceIdsRemovesStaleHostText) {
  tree.write("/proc/net/unix", fixtureText("proc_net_unix.clean"));
  // The map starts with a finding left by an earlier run. With no matching event both of its keys
  // must be erased, while the unrelated K9 survives.
  output = {{"K3211", "true"}, {"K3211-s", "earlier"}, {"K9", "kept"}};
  deviceIds(*app, output, nullptr);
  EXPECT_EQ(output, (StringMap{{"K9", "kept"}}));
}

// The Android ID copy lives for the process: a test run before in the same process may have
// asked for it (ctest runs each test alone, so there the first ask is this test's).
TEST_F(IdentifierActions, DeviceIdsAsksForTheAndroidIdOnceAndOnlyWithItsBit) {
  const bool madeEarlier = testing::FakeHost::processCalls(HostText::AndroidId) != 0;
  host.answer(HostText::AndroidId, "9774d56d682e549c");
  StringMap withoutBit, first, second;
  // The fixture has set the flags to 0, so the host must not even be asked; the call count proves
  // this where a missing key alone would not.
  deviceIds(*app, withoutBit, nullptr);
  EXPECT_EQ(withoutBit.count("K56"), 0u);
  EXPECT_EQ(host.calls(HostText::AndroidId), 0);
  setPrivacyFlags(64);
  deviceIds(*app, first, nullptr);
  host.answer(HostText::AndroidId, "changed");
  deviceIds(*app, second, nullptr);
  if (madeEarlier) {
    // If the process already holds a copy, this host may never be asked and the kept text is
    // unknown. All that can be required then is at most one call and equal answers.
    EXPECT_LE(host.calls(HostText::AndroidId), 1);
  } else {
    EXPECT_EQ(host.calls(HostText::AndroidId), 1);
    EXPECT_EQ(first["K56"], "9774d56d682e549c");
  }
  // The counts are compared before indexing, since indexing would add a missing K56 to both maps
  // and make them agree.
  EXPECT_EQ(second.count("K56"), first.count("K56"));
  EXPECT_EQ(second["K56"], first["K56"]);  // the kept copy, not the host's new answer
}

// The third group of the dump after ten lines read, a line of 1500 characters taking two reads.
std::string subInfoDumpPastTenReads() {
  const std::vector<std::string> rows = lines(fixtureText("service_call_iphonesubinfo_1.imei"));
  const std::string filler = "  0x00000000: 00000000 00000000 00000000 00000000 '................'\n";
  // The reads add up to ten: two rows, two for the long line, one for the row with more digits and
  // five fillers. The last row would be the eleventh, so its three digits are missing and K1700
  // ends as 354509501041.
  std::string dump = rows[0] + rows[1] + std::string(1500, '.') + "\n" + rows[2];
  for (int i = 0; i < 5; ++i) dump += filler;
  return dump + rows[3];
}

TEST_F(IdentifierActions, DeviceIdsExtReadsTheSubInfoService) {
  host.answer(HostText::DeviceIdsExt, R"({"K1701":"460001234567890"})");
  struct Case {
    const char* what;
    std::optional<std::string> dump;  // none: the command cannot be run
    // Without bit 1 the expected map is empty even though the host has an answer: the bit guards
    // the merged host text as well as the service call. A failed or refused call, in contrast,
    // costs K1700 alone.
    uint64_t flags;
    StringMap expected;
  } cases[] = {
      {"IMEI", fixtureText("service_call_iphonesubinfo_1.imei"), 1,
       {{"K1700", "354509501041927"}, {"K1701", "460001234567890"}}},
      {"refused", fixtureText("service_call_iphonesubinfo_1.refused"), 1, {{"K1701", "460001234567890"}}},
      {"no command", std::nullopt, 1, {{"K1701", "460001234567890"}}},
      {"without bit 1", fixtureText("service_call_iphonesubinfo_1.imei"), ~uint64_t{1}, {}},
      {"ten reads", subInfoDumpPastTenReads(), 1, {{"K1700", "354509501041"}, {"K1701", "460001234567890"}}},
  };
  for (const Case& c : cases) {
    // The distance of the row from the start of the table gives each case its own directory, so a
    // dump from one case cannot answer for the row that has no command.
    const std::string dir = tree.path("/commands-" + std::to_string(&c - cases));
    std::filesystem::create_directories(dir);
    if (c.dump) std::ofstream(dir + "/service_call_iphonesubinfo_1", std::ios::binary) << *c.dump;
    ScopedEnv commands("RISK_COMMAND_DIR", dir);
    setPrivacyFlags(c.flags);
    StringMap output;
    deviceIdsExt(*app, output, nullptr);
    EXPECT_EQ(output, c.expected) << c.what;
  }
}

TEST_F(IdentifierActions, ReadFirstLineKeepsTheNewlineAndDropsALoneBlank) {
  struct Case {
    std::optional<std::string> content;  // none: no file
    // A single character is dropped when it is a blank or a control character, but "7" stays. A
    // line longer than the limit is cut to 1023 characters and then has no newline, so callers
    // cannot count on one.
    std::string firstLine;
  } cases[] = {
      {std::nullopt, ""},
      {"", ""},
      {"\n", ""},
      {" ", ""},
      {"\x01", ""},
      {"7", "7"},
      {"ab\ncd\n", "ab\n"},
      {std::string(2000, 'x') + "\n", std::string(1023, 'x')},
  };
  for (const Case& c : cases) {
    // Removing a file that does not exist is no error here, which the first round relies on.
    std::filesystem::remove(tree.path("/sys/test/value"));
    if (c.content) tree.write("/sys/test/value", *c.content);
    EXPECT_EQ(readFirstLine("/sys/test/value"), c.firstLine) << (c.content ? *c.content : "no file");
  }
}

TEST_F(IdentifierActions, HardIdListReadsIdentifierFilesAndKernel) {
  tree.write("/sys/block/mmcblk0/device/cid", "150100514e3651124e0f3d5b2e3f0b00\n");
  tree.write("/sys/block/mmcblk0/device/name", "QN6512\n");
  tree.write("/sys/block/mmcblk0/device/type", "\n");  // only a newline: nothing
  tree.write("/sys/devices/soc0/serial_number", "1672862839\n");
  tree.write("/sys/devices/soc0/machine", "SM8150");  // no newline at the end
  tree.write("/proc/sys/kernel/random/boot_id", "6f2c1e0a-3b7d-4c55-9a21-0d3e8f1b2c4a\n");
  hardIdList(*app, output, nullptr);
  utsname kernel{};
  ASSERT_EQ(::uname(&kernel), 0);
  // Values keep the newline of their file, and SM8150 has none because its file has none. Files
  // missing from the tree leave no key.
  EXPECT_EQ(output, (StringMap{{"K268", "150100514e3651124e0f3d5b2e3f0b00\n"},
                               {"K271", "QN6512\n"},
                               {"K282", "SM8150"},
                               {"K283", "1672862839\n"},
                               {"K290", "6f2c1e0a-3b7d-4c55-9a21-0d3e8f1b2c4a\n"},
                               {"K292", kernel.release},
                               {"K293", kernel.version}}));
  // The boot identifier has 36 characters, plus the newline that was kept.
  EXPECT_EQ(output["K290"].size(), 37u);
  // The action stores an installation identifier as a side effect without reporting it: K58 is not
  // in the map above.
  EXPECT_EQ(sdk.getValue(kInstallationIdName).size(), 36u);  // made on the way
}

TEST_F(IdentifierActions, RomInfoNamesBuildFamilies) {
  struct Case {
    std::vector<const char*> markers;
    const char* k143;  // null: not written
  } cases[] = {
      {{}, nullptr},
      {{"/system/framework/org.lineageos.platform-res.apk"}, R"(["LineageOS"])"},
      {{"/vendor/lib64/hw/gralloc.dobox.so"}, R"(["dobox"])"},
      {{"/vendor/lib64/hw/vulkan.rk3588.so", "/vendor/lib64/hw/gralloc.dobox.so",
        "/system/product/overlay/PixelConfigOverlayCommon.apk", "/system/framework/org.lineageos.platform-res.apk"},
       R"(["LineageOS", "PixelExperience", "dobox"])"},
  };
  for (const Case& c : cases) {
    TempTree device;
    // This overrides the fixture's root for one round. A fresh tree per case keeps markers from
    // piling up, and leaving the scope brings the earlier root back.
    ScopedEnv deviceRoot("RISK_FS_ROOT", device.root());
    // The marker files are empty: their presence is what counts, not their content.
    for (const char* marker : c.markers) device.write(marker, "");
    StringMap output;
    romInfo(*app, output, nullptr);
    if (c.k143) {
      EXPECT_EQ(output, (StringMap{{"K143", c.k143}}));
    } else {
      EXPECT_TRUE(output.empty());
    }
  }
}

TEST_F(IdentifierActions, RomInfoMarksAModifiedSystem) {
  // The mark comes from a recorded event and not from a file. The tree has no markers, so K143
  // stays out while K142 is written.
  sdk.eventList().addEvent(1, 17, "tracer behaves abnormally");
  romInfo(*app, output, nullptr);
  EXPECT_EQ(output, (StringMap{{"K142", "1"}}));
}

TEST_F(IdentifierActions, HostJsonRelays) {
  host.answer(HostText::BuildTexts, R"({"K1400":"RQ3A.211001.001"})");
  host.answer(HostText::Telephony, R"({"K1500":"46001","K1501":2})");
  buildStrs(*app, output, nullptr);
  telephoneInfo(*app, output, nullptr);
  // K1501 is a number and is dropped. Both actions write into the same map, so the second one must
  // leave the first one's key in place.
  EXPECT_EQ(output, (StringMap{{"K1400", "RQ3A.211001.001"}, {"K1500", "46001"}}));
}

}  // namespace
}  // namespace risk
