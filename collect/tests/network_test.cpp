/*
 * Drives the network collectors one at a time and compares the whole string map each one fills.
 * Input reaches them by three routes: interface tables and command output named in environment
 * variables, answers scripted on `host`, and the privacy word set through setPrivacyFlags. The
 * error recorder adds a second view, showing whether a native query failed or was not attempted.
 * Tests that loop over cases use fresh output for each case, so a key cannot leak from one to the
 * next.
 */
#include <gtest/gtest.h>

#include "collect/actions.h"
#include "collect/identifier_caches.h"
#include "collect_test_support.h"

namespace risk {
namespace {

using testing::CollectTest;
using testing::ScopedEnv;
using testing::TempTree;
using testing::fixturePath;

// GoogleTest builds a new fixture object for each test, so the recorder and the command directory
// start afresh every time.
class NetworkActions : public CollectTest {
 protected:
  std::vector<std::string> loggedErrors() { return errorLog.messages(); }

  testing::LogRecorder errorLog{platform::LogPriority::Error};
  // Default for tests that do not care about command output; others set the same variable again in
  // a narrower scope.
  ScopedEnv commands{"RISK_COMMAND_DIR", RISK_TEST_DATA_DIR};
};

// The second case separates two sources of the same address: the interface table alone still gives
// K1806, while K1800 is gone because the "ip link" output has no wlan0. The last case offers a
// good "ip link" file, yet expects an empty map, so a failed interface query ends the action
// before K1800.
TEST_F(NetworkActions, MacFromNativeOnFixedInterfaceTables) {
  struct Case {
    const char* interfaces;  // fixture of the interface queries
    const char* ipLink;      // fixture directory entry for "ip link"
    StringMap expected;
    const char* error;  // logged error, or null
  } cases[] = {
      {"interfaces.wlan0_and_rmnet", "ip_link.wlan0",
       {{"K76", R"(["rmnet_data0-00:00:00:00:00:00", "wlan0-a4:50:46:2c:7e:91"])"},
        {"K1806", "a4:50:46:2c:7e:91"},
        {"K1800", "a4:50:46:2c:7e:91"}},
       nullptr},
      {"interfaces.one_without_address", "ip_link.no_wlan0",
       {{"K76", R"(["wlan0-a4:50:46:2c:7e:91"])"}, {"K1806", "a4:50:46:2c:7e:91"}}, nullptr},
      // K1806 only for an Ethernet-family interface named exactly "wlan0".
      {"interfaces.wlan0_not_ethernet", "ip_link.no_wlan0",
       {{"K76", R"(["wlan0-a4:50:46:2c:7e:91", "wlan01-02:1a:11:f0:00:01"])"}}, nullptr},
      {"interfaces.missing", "ip_link.wlan0", {}, "ioctl fails: No such device"},
  };
  // Bit 16 opens the gate for this collector; the next test sets every bit except this one.
  setPrivacyFlags(16);
  for (const Case& c : cases) {
    ScopedEnv interfaces("RISK_NET_INTERFACES", fixturePath(c.interfaces));
    TempTree commandOutputs;
    // copy_file throws when the target exists, so each case needs its own temporary tree.
    std::filesystem::copy_file(fixturePath(c.ipLink), commandOutputs.path("/ip_link"));
    ScopedEnv commandDir("RISK_COMMAND_DIR", commandOutputs.root());
    // The recorder outlives the loop pass; without this, a message from one case would count
    // against the next.
    errorLog.clear();
    StringMap output;
    macFromNative(*app, output, nullptr);
    EXPECT_EQ(output, c.expected) << c.interfaces;
    if (c.error != nullptr) {
      EXPECT_EQ(loggedErrors(), std::vector<std::string>{c.error}) << c.interfaces;
    } else {
      EXPECT_TRUE(loggedErrors().empty()) << c.interfaces;
    }
  }
}

TEST_F(NetworkActions, MacFromNativeWithoutThePrivacyBitDoesNothing) {
  // This table makes the query log an error in the test above, so an empty log here shows that the
  // privacy bit is checked first.
  ScopedEnv interfaces("RISK_NET_INTERFACES", fixturePath("interfaces.missing"));
  setPrivacyFlags(~uint64_t{16});
  macFromNative(*app, output, nullptr);
  EXPECT_TRUE(output.empty());
  EXPECT_TRUE(loggedErrors().empty());  // no socket, no query
}

// The interface table is good and only the command output is absent, so K76 must survive while
// K1800 alone is left out.
TEST_F(NetworkActions, IpLinkWithoutOutputFileWritesNoK1800) {
  ScopedEnv interfaces("RISK_NET_INTERFACES", fixturePath("interfaces.wlan0_and_rmnet"));
  TempTree noCommands;
  ScopedEnv commandDir("RISK_COMMAND_DIR", noCommands.root());
  setPrivacyFlags(16);
  macFromNative(*app, output, nullptr);
  EXPECT_EQ(output.count("K76"), 1u);
  EXPECT_EQ(output.count("K1800"), 0u);
}

// The order of steps matters: ask with the bit clear, ask with it set and an empty answer, then
// change the answer and ask again.
TEST_F(NetworkActions, HostCopiesAreAskedOnceAndOnlyWithTheirBit) {
  struct Case {
    uint64_t bit;
    HostText method;
  } cases[] = {{16, HostText::MacAddress}, {64, HostText::AndroidId}};
  for (const Case& c : cases) {
    OnceHostText copy(c.bit, c.method);
    host.answer(c.method, "");
    setPrivacyFlags(~c.bit);
    EXPECT_EQ(copy.get(), "");
    EXPECT_EQ(host.calls(c.method), 0);  // a clear bit does not use up the first ask
    setPrivacyFlags(c.bit);
    EXPECT_EQ(copy.get(), "");  // an empty answer is kept too
    // If an empty text counted as "not asked yet", the next get would return this address and the
    // call count would reach 2.
    host.answer(c.method, "02:00:00:00:00:00");
    EXPECT_EQ(copy.get(), "");
    EXPECT_EQ(host.calls(c.method), 1);
  }
}

TEST_F(NetworkActions, MacListWritesTheProcessCopy) {
  host.answer(HostText::MacAddress, "a4:50:46:2c:7e:91");
  macList(*app, output, nullptr);
  EXPECT_TRUE(output.empty());
  setPrivacyFlags(16);
  macList(*app, output, nullptr);
  // The copy is process-wide: another test may have taken it first, perhaps empty.
  const std::string copy = cachedMacAddress();
  const StringMap expected = copy.empty() ? StringMap{} : StringMap{{"K77", copy}};
  EXPECT_EQ(output, expected);
  // Zero if an earlier test in the process already took the copy, one if this test was first.
  EXPECT_LE(host.calls(HostText::MacAddress), 1);
}

// The host gives three answers but two keys are expected, since a verdict with the text "null" is
// not written.
TEST_F(NetworkActions, ProxyInfoWritesThreeTexts) {
  host.answer(HostText::ProxyVerdict, "0");
  host.answer(HostText::ProxyFacts, "10.0.0.1:8080");
  host.answer(HostText::VpnVerdict, "null");
  proxyInfo(*app, output, nullptr);
  EXPECT_EQ(output, (StringMap{{"K70", "0"}, {"K71", "10.0.0.1:8080"}}));
}

TEST_F(NetworkActions, MergedHostObjects) {
  struct Relay {
    Action action;
    HostText method;
  } relays[] = {{wifiInfo, HostText::Wifi},
                {bsInfo, HostText::CellInfo},
                {localIpAddress, HostText::LocalAddresses},
                {gpsLocation, HostText::Location}};
  for (const Relay& relay : relays) {
    // The number member "n" must be dropped while the string member "m" is merged under its own
    // name.
    host.answer(relay.method, R"({"m":"v","n":3})");
    StringMap output;
    relay.action(*app, output, nullptr);
    EXPECT_EQ(output, (StringMap{{"m", "v"}})) << static_cast<int>(relay.method);
  }
}

}  // namespace
}  // namespace risk
