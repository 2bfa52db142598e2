/*
 * Checks the hardware collectors at two levels: the parsers for CPU lines, sizes, mount fields and
 * font digests run on plain values, and the actions run on a temporary tree that stands for the
 * device's file system. RISK_FS_ROOT points the readers at that tree, and the scripted host
 * supplies the texts that come from Java. A test writes its files and host answers first, then
 * runs the action and compares the output map. Exact expectations matter here, since newlines,
 * units and missing keys are part of the reported form.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "collect/actions.h"
#include "collect/hardware_parsers.h"
#include "collect_test_support.h"
#include "common/json.h"

namespace risk {
namespace {

using testing::CollectTest;
using testing::ScopedEnv;
using testing::TempTree;
using testing::fixtureText;

TEST(CpuInfoFields, FirstMatchingLineWinsAndOnlySpacesAreTrimmed) {
  struct Case {
    std::vector<std::string> lines;
    // The values stand in the order hardware, moduleName, features, processor, vendorId, flags. A
    // "model name" line fills processor, while a "processor" line fills nothing.
    CpuInfoFields expected;
  } cases[] = {
      {{"Features\t: fp asimd\n"}, {"", "", "fp asimd\n", "", "", ""}},
      {{"Hardware : first \n", "Hardware : second\n"}, {"first \n", "", "", "", "", ""}},
      {{"Hardware  :  spaced  "}, {"spaced", "", "", "", "", ""}},
      {{"processor\t: 0\n", "model name\t: ARMv8 Processor rev 4 (v8l)\n"},
       {"", "", "", "ARMv8 Processor rev 4 (v8l)\n", "", ""}},
      {{"no colon flags here\n"}, {"", "", "", "", "", "no colon flags here\n"}},
      {{"module name\t: Nexus\n", "vendor_id\t: GenuineIntel\n"},
       {"", "Nexus\n", "", "", "GenuineIntel\n", ""}},
  };
  for (const Case& c : cases) {
    CpuInfoFields fields;
    // Lines are fed one by one into the same object, so a later line can meet a field already
    // filled; the second "Hardware" line must then lose.
    for (const std::string& line : c.lines) fields.matchLine(line);
    // Trimming runs after the last line and takes off spaces at the ends. In "first \n" the
    // newline is the last character, so the space before it stays too.
    fields.trim();
    EXPECT_EQ(fields.hardware, c.expected.hardware) << c.lines[0];
    EXPECT_EQ(fields.moduleName, c.expected.moduleName) << c.lines[0];
    EXPECT_EQ(fields.features, c.expected.features) << c.lines[0];
    EXPECT_EQ(fields.processor, c.expected.processor) << c.lines[0];
    EXPECT_EQ(fields.vendorId, c.expected.vendorId) << c.lines[0];
    EXPECT_EQ(fields.flags, c.expected.flags) << c.lines[0];
  }
}

TEST(SizeText, PicksTheUnitByThresholds) {
  struct Case {
    // A larger unit starts once the count in the smaller one exceeds 1024, and fractions are cut.
    // 1049600 bytes are 1025K and so become 1M; one byte less is 1024K. 4096 * 1000000 bytes are
    // 3906M, hence 3G, while 4096 * 250000 bytes are 976M and stay in that unit.
    int64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0K"},
      {1023, "0K"},
      {1049599, "1024K"},  // 1 MiB + 1 KiB - 1 byte
      {1049600, "1M"},
      {512LL << 20, "512M"},
      {1024LL << 20, "1024M"},
      {1025LL << 20, "1G"},
      {64LL << 30, "64G"},
      {4096LL * 1000000, "3G"},
      {4096LL * 750000, "2G"},
      {4096LL * 250000, "976M"},
  };
  for (const Case& c : cases) EXPECT_EQ(sizeText(c.bytes), c.text) << c.bytes;
}

TEST(MountFields, SplitsAtEverySingleSpace) {
  // Two spaces in a row yield an empty field, which moves the later fields up by one. Callers that
  // pick fields by position depend on this.
  EXPECT_EQ(splitAtSpaces("a  b c"), (std::vector<std::string>{"a", "", "b", "c"}));
  EXPECT_EQ(splitAtSpaces(""), (std::vector<std::string>{""}));
  EXPECT_TRUE(isReportedMountPoint("/etc/hostname"));
  EXPECT_FALSE(isReportedMountPoint("/data/media"));
  // The bare "/data" is reported, as the mount tests below show, but a trailing slash or a deeper
  // path is enough to fail.
  EXPECT_FALSE(isReportedMountPoint("/data/"));
}

// The digest worked out by hand: units of "a.ttf_b.ttf_" little-endian, shifted by index.
uint32_t handDigest(const std::string& text) {
  std::string bytes = text;
  // The added zero gives an odd-length text a partner for its last byte. With an even length the
  // loop stops before it: "ab" makes (2 + 1) / 2 = 1 unit.
  bytes.push_back('\0');
  uint32_t digest = 0;
  for (size_t i = 0; i < (text.size() + 1) / 2; ++i) {
    // The casts to unsigned char keep a byte of 0x80 or more from being sign-extended over the
    // upper bits of the unit.
    const uint32_t unit = static_cast<unsigned char>(bytes[2 * i]) |
                          (static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8);
    // The shift is at most 15, so a 16-bit unit still fits into 32 bits. The index makes the
    // digest depend on the order of the names.
    digest ^= unit << (i % 16);
  }
  return digest;
}

TEST(FontNamesDigest, ReadsTheTextAsShiftedUnits) {
  EXPECT_EQ(fontNamesDigest(""), 0u);
  EXPECT_EQ(fontNamesDigest("a"), 0x61u);               // odd length: the zero byte pairs up
  EXPECT_EQ(fontNamesDigest("ab"), 0x6261u);            // even length: the zero byte is not read
  // Worked out, 0x63 shifted by one is 0xC6, and 0x6261 ^ 0xC6 gives 0x62A7.
  EXPECT_EQ(fontNamesDigest("abc"), 0x6261u ^ (0x63u << 1));
  const std::string ab = "a.ttf_b.ttf_";
  EXPECT_EQ(fontNamesDigest(ab), handDigest(ab));
  EXPECT_NE(fontNamesDigest(ab), fontNamesDigest("b.ttf_a.ttf_"));
  // Forty characters make 20 units, so units 16 to 19 are shifted by 0 to 3 again. A digest that
  // kept on shifting would differ from the hand-made one here.
  const std::string longNames(40, 'x');  // shifts wrap after 16 units
  EXPECT_EQ(fontNamesDigest(longNames), handDigest(longNames));
  // The numbers are directory entry types. Bit 4 decides: 4 and 12 have it set, 8 and 10 do not.
  EXPECT_TRUE(isSkippedFontEntry(4));    // directory
  EXPECT_TRUE(isSkippedFontEntry(12));   // socket: has the bit too
  EXPECT_FALSE(isSkippedFontEntry(8));   // regular file
  EXPECT_FALSE(isSkippedFontEntry(10));  // symbolic link
}

class HardwareActions : public CollectTest {
 protected:
  // The tree must be declared before the variable that takes its path. Destruction runs the other
  // way, so the environment is restored before the directory goes.
  TempTree tree;
  ScopedEnv root{"RISK_FS_ROOT", tree.root()};
};

TEST_F(HardwareActions, CpuInfoOnCapturedKernels) {
  struct Case {
    const char* fixture;
    StringMap expected;  // keys K31 to K38 from /proc/cpuinfo
  } cases[] = {
      {"cpuinfo_arm64.txt",
       {{"K31", "fp asimd evtstrm aes pmull sha1 sha2 crc32 atomics fphp asimdhp cpuid asimdrdm lrcpc "
                "dcpop asimddp\n"},
        {"K33", "Qualcomm Technologies, Inc SM8150\n"}}},
      {"cpuinfo_armv8_no_hardware.txt",
       {{"K31", "half thumb fastmult vfp edsp neon vfpv3 tls vfpv4 idiva idivt lpae evtstrm aes pmull sha1 "
                "sha2 crc32\n"},
        {"K37", "ARMv8 Processor rev 4 (v8l)\n"}}},
      {"cpuinfo_armv7.txt",
       {{"K31", "swp half thumb fastmult vfp edsp neon vfpv3 tls vfpv4 idiva idivt\n"},
        {"K33", "Qualcomm MSM 8974 HAMMERHEAD (Flattened Device Tree)\n"},
        {"K37", "ARMv7 Processor rev 0 (v7l)\n"}}},
      {"cpuinfo_x86.txt",
       {{"K32", "fpu vme de pse tsc msr pae mce cx8 apic sep mtrr pge mca cmov sse sse2 ht syscall nx lm\n"},
        {"K38", "GenuineIntel\n"}}},
  };
  // These files stay for every round, while /proc/cpuinfo is replaced. The keys added to the
  // expected map below are therefore the same for each kernel.
  tree.write("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "2841600\n");
  tree.write("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_min_freq", "300000\n");
  tree.write("/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq", "\n");  // a lone newline is nothing
  tree.write("/sys/class/thermal/thermal_zone0/temp", "36500\n");
  tree.write("/sys/devices/system/cpu/present", "0-7\n");
  for (const Case& c : cases) {
    tree.write("/proc/cpuinfo", fixtureText(c.fixture));
    StringMap output;
    cpuInfo(*app, output, nullptr);
    StringMap expected = c.expected;
    // The processor count comes from the machine that runs the test and not from the tree, so it
    // cannot be a fixed number.
    expected["K30"] = std::to_string(::sysconf(_SC_NPROCESSORS_CONF));
    expected["K34"] = "2841600\n";
    expected["K35"] = "300000\n";
    expected["K40"] = "36500\n";
    expected["K41"] = "0-7\n";
    EXPECT_EQ(output, expected) << c.fixture;
  }
}

TEST_F(HardwareActions, CpuInfoWithoutSourcesStillCountsProcessors) {
  // The tree is empty, so a missing file must leave its key out instead of writing an empty value.
  cpuInfo(*app, output, nullptr);
  EXPECT_EQ(output, (StringMap{{"K30", std::to_string(::sysconf(_SC_NPROCESSORS_CONF))}}));
}

TEST_F(HardwareActions, MemInfoReportsMainMountsWithSizes) {
  host.answer(HostText::Memory, R"({"totalMem":"7812345856","availMem":"3124","lowMemory":false})");
  tree.write("/proc/mounts", fixtureText("mounts.txt"));
  // The three numbers are block size, blocks and free blocks. Used space is (1000000 - 250000) *
  // 4096 bytes, which gives "2G" beside "3G" and "976M". The root and /product have no such file
  // and so carry no sizes.
  tree.write("/data/.statfs", "4096 1000000 250000\n");
  tree.write("/vendor/.statfs", "4096 0 0\n");  // zero blocks: no sizes
  // 4096 * 1000 bytes are 4000K, above 1024, and so become 3M. As many blocks are free as exist,
  // hence "0K" used.
  tree.write("/etc/hostname/.statfs", "4096 1000 1000\n");
  memInfo(*app, output, nullptr);
  EXPECT_EQ(output["totalMem"], "7812345856");
  EXPECT_EQ(output["availMem"], "3124");
  EXPECT_EQ(output.count("lowMemory"), 0u);
  json::Value records;
  // Comparing parsed values leaves layout out of the main check; the text is looked at separately
  // afterwards.
  ASSERT_TRUE(json::parse(output["K69"], records));
  const json::Value expected = json::Value::parse(R"([
    {"dev": "/dev/block/dm-0", "path": "/", "type": "ext4"},
    {"dev": "/dev/block/dm-1", "path": "/vendor", "type": "ext4"},
    {"dev": "/dev/block/dm-2", "path": "/product", "type": "ext4"},
    {"dev": "/dev/block/bootdevice/by-name/userdata", "path": "/data", "type": "f2fs",
     "size": "3G", "used": "2G", "free": "976M"},
    {"dev": "/dev/block/sda9", "path": "/etc/hostname", "type": "ext4",
     "size": "3M", "used": "0K", "free": "3M"}])");
  EXPECT_EQ(records, expected);
  // The JSON library's own layout: members sorted, ", " and ": ".
  EXPECT_NE(output["K69"].find(R"({"dev": "/dev/block/dm-0", "path": "/", "type": "ext4"})"), std::string::npos);
}

TEST_F(HardwareActions, MemInfoKeepsRepeatedMountsAndSplitsAtSingleSpaces) {
  // The explicit length of 9 is needed because a plain literal would end at its leading zero byte.
  // That line must be passed over without ending the reading: /dev/b after it is still reported.
  tree.write("/proc/mounts",
             "/dev/a /data ext4 rw 0 0\r\n" +
                 std::string("\0garbage\n", 9) +  // reads as an empty line: passed over
                 "/dev/b /data f2fs rw 0 0\n"
                 "/dev/c  /system ext4 ro 0 0\n"  // two spaces: the mount point is the third field
                 "/dev/d /vendor\n");             // fewer than three fields
  memInfo(*app, output, nullptr);
  // Both /data mounts stay, in file order, and without sizes since the tree holds no .statfs for
  // them.
  EXPECT_EQ(output, (StringMap{{"K69", R"([{"dev": "/dev/a", "path": "/data", "type": "ext4"}, )"
                                         R"({"dev": "/dev/b", "path": "/data", "type": "f2fs"}])"}}));
}

TEST_F(HardwareActions, MemInfoWithoutMountsWritesNoK69) {
  // Neither mount point is a reported one. With no records left, the key is missing altogether
  // instead of holding "[]".
  tree.write("/proc/mounts", "proc /proc proc rw 0 0\n/data/media /data/media sdcardfs rw 0 0\n");
  memInfo(*app, output, nullptr);
  EXPECT_TRUE(output.empty());
}

TEST_F(HardwareActions, FontsHashFollowsTheDirectory) {
  fontsHash(*app, output, nullptr);
  EXPECT_EQ(output["K60"], "0");  // no directory at all
  tree.makeDirectory("/system/fonts");
  fontsHash(*app, output, nullptr);
  EXPECT_EQ(output["K60"], "0");  // only "." and ".."
  tree.write("/system/fonts/Roboto-Regular.ttf", "x");
  tree.makeDirectory("/system/fonts/subdir");
  fontsHash(*app, output, nullptr);
  // Each name is followed by "_" in the digested text, and the digest is written in decimal. The
  // subdirectory adds nothing. A single file keeps the result independent of the order in which
  // the directory is listed.
  EXPECT_EQ(output["K60"], std::to_string(fontNamesDigest("Roboto-Regular.ttf_")));
}

TEST_F(HardwareActions, TimesInfoDerivesTheBootTime) {
  host.answer(HostText::Times, R"({"timezone":"Asia/Shanghai"})");
  struct Case {
    const char* uptime;
    long long seconds;  // taken off the current time
  } cases[] = {{"3600.25 14000.50\n", 3600}, {"up a while\n", 0}};  // unparsable: both numbers 0
  for (const Case& c : cases) {
    tree.write("/proc/uptime", c.uptime);
    StringMap output;
    timesInfo(*app, output, nullptr);
    // The clock is read after the action, so a tolerance of two seconds covers a tick between the
    // two readings. K200 is in milliseconds, K202 in seconds: an uptime of 3600.25 puts the boot
    // 3600 seconds back, an unparsable one at the present time.
    const long long now = static_cast<long long>(::time(nullptr));
    EXPECT_NEAR(std::stoll(output["K200"]) / 1000.0, static_cast<double>(now), 2.0) << c.uptime;
    EXPECT_NEAR(std::stoll(output["K202"]), now - c.seconds, 2) << c.uptime;
    EXPECT_EQ(output["K205"], c.uptime);
    EXPECT_EQ(output["timezone"], "Asia/Shanghai");
  }
}

TEST_F(HardwareActions, TimesInfoWithoutUptime) {
  host.answer(HostText::Times, R"({"timezone":"UTC"})");
  timesInfo(*app, output, nullptr);
  // Two keys leave no room for K202 and K205: without an uptime no boot time is guessed.
  EXPECT_EQ(output.size(), 2u);
  EXPECT_EQ(output.count("K200"), 1u);
  EXPECT_EQ(output["timezone"], "UTC");
}

TEST_F(HardwareActions, BluetoothAddressFileLines) {
  // The address file is found in two steps: this property names a device path, and that path is
  // then looked up under the fixture root.
  tree.write("/system.prop", "ro.bt.bdaddr_path=/persist/bluetooth/bdaddr.txt\n");
  ScopedEnv properties("RISK_SYSTEM_PROPERTIES", tree.path("/system.prop"));
  struct Case {
    const char* content;
    // Lines are joined with commas and lose their newlines. An empty file has no line and writes
    // no key, but a lone newline is one empty line, so K84 is present and empty.
    const char* k84;  // null: not written
  } cases[] = {{"aa\nbb\n", "aa,bb"}, {"22:22:7a:1b:3c:4d\n", "22:22:7a:1b:3c:4d"}, {"", nullptr}, {"\n", ""}};
  for (const Case& c : cases) {
    tree.write("/persist/bluetooth/bdaddr.txt", c.content);
    StringMap output;
    btInfo(*app, output, nullptr);
    if (c.k84 == nullptr) {
      EXPECT_EQ(output.count("K84"), 0u) << c.content;
    } else {
      // The count comes before the indexing, which would itself create the key and hide that it
      // was missing.
      ASSERT_EQ(output.count("K84"), 1u) << c.content;
      EXPECT_EQ(output["K84"], c.k84) << c.content;
    }
  }
}

TEST_F(HardwareActions, HostRelaysUseTheirMethods) {
  struct Relay {
    Action action;
    HostText method;
    const char* key;  // null: merged object
  } relays[] = {
      {gpuInfo, HostText::Graphics, nullptr},     {screenInfo, HostText::Screen, nullptr},
      {batteryInfo, HostText::Battery, nullptr},  {audioInfo, HostText::Audio, nullptr},
      {settingInfo, HostText::Settings, nullptr}, {sensorInfo, HostText::SensorDigest, "K120-md5"},
      {inputDevices, HostText::InputDevices, "K333"}, {readUsbState, HostText::UsbState, "K252"},
      {processName, HostText::ProcessName, "K6"},
  };
  for (const Relay& relay : relays) {
    // An object relay must copy the string and drop the number; a plain relay stores the whole
    // answer under its fixed key.
    host.answer(relay.method, relay.key ? "answer" : R"({"member":"answer","n":1})");
    StringMap output;
    relay.action(*app, output, nullptr);
    EXPECT_EQ(output, (StringMap{{relay.key ? relay.key : "member", "answer"}})) << static_cast<int>(relay.method);
    // The text "null" is how an absent host answer looks here, and neither kind of relay may write
    // a key for it.
    host.answer(relay.method, "null");
    output.clear();
    relay.action(*app, output, nullptr);
    EXPECT_TRUE(output.empty()) << static_cast<int>(relay.method);
  }
}

}  // namespace
}  // namespace risk
