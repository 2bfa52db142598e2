/*
 * Pins the action catalogue: which names are registered, in what order they run, and that no two
 * share a function. Both tests fill a fresh registry through registerAllActions and walk its
 * entries, so adding, removing or moving an action means changing kCatalogue to match.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collect/actions.h"

namespace risk {
namespace {

// The catalogue, in registration order.
const std::vector<std::string> kCatalogue = {
    "action_detect_android_fake_location", "detect_android_selenium", "event_history",
    "read_usb_state", "gps_location", "inject_frame", "device_ids", "device_ids_ext",
    "telephone_info", "wifi_info", "bs_info", "setting_info", "audio_info", "battery_info",
    "rom_info", "native_properties", "hard_id_list", "app_info", "build_strs", "cpu_info",
    "fonts_hash", "gpu_info", "mem_info", "proxy_info", "mac_from_native", "mac_list", "bt_info",
    "user_agent", "sensor_info", "screen_info", "process_name", "local_ip_address", "app_sign_md5",
    "qv_risk_sdk_version", "uuid", "times_info", "app_list", "risk_app", "accessibility_list",
    "privacy_allow_list", "input_devices"};

// entries() yields the last registered action first, hence the expected list is built from reverse
// iterators. "input_devices" is registered last and runs first.
TEST(ActionRegistry, RunsTheCatalogueBackwards) {
  ActionRegistry registry;
  registerAllActions(registry);
  std::vector<std::string> runOrder;
  for (const ActionEntry& entry : registry.entries()) {
    runOrder.push_back(entry.name);
    EXPECT_NE(entry.action, nullptr) << entry.name;
  }
  const std::vector<std::string> expected(kCatalogue.rbegin(), kCatalogue.rend());
  EXPECT_EQ(runOrder, expected);
  // Stops the test here on an empty list, since front() and back() would be undefined on it.
  ASSERT_FALSE(runOrder.empty());
  EXPECT_EQ(runOrder.front(), "input_devices");
  EXPECT_EQ(runOrder.back(), "action_detect_android_fake_location");
}

// Compares each function with all those before it, 820 pairs for 41 entries, to catch a name
// registered with the action of another.
TEST(ActionRegistry, EveryNameHasItsOwnAction) {
  ActionRegistry registry;
  registerAllActions(registry);
  std::vector<Action> seen;
  for (const ActionEntry& entry : registry.entries()) {
    for (Action other : seen) EXPECT_NE(other, entry.action) << entry.name << " shares an action";
    seen.push_back(entry.action);
  }
}

}  // namespace
}  // namespace risk
