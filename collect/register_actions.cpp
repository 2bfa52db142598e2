/*
 * Binds the name of each action to the function that carries it out. The name is the registry's
 * handle and need not resemble the function: "uuid" leads to installationUuid and
 * "qv_risk_sdk_version" to sdkVersionInfo. Position matters as well as content, since moving a
 * line changes when its action runs relative to the others.
 */
#include "collect/actions.h"

namespace risk {

// Catalogue order; each add goes to the front, so the last one here runs first.
void registerAllActions(ActionRegistry& registry) {
  registry.add("action_detect_android_fake_location", detectFakeLocation);
  registry.add("detect_android_selenium", detectSelenium);
  registry.add("event_history", eventHistory);
  registry.add("read_usb_state", readUsbState);
  registry.add("gps_location", gpsLocation);
  registry.add("inject_frame", injectFrame);
  // Being added before device_ids_ext, this one runs after it.
  registry.add("device_ids", deviceIds);
  registry.add("device_ids_ext", deviceIdsExt);
  registry.add("telephone_info", telephoneInfo);
  registry.add("wifi_info", wifiInfo);
  registry.add("bs_info", bsInfo);
  registry.add("setting_info", settingInfo);
  registry.add("audio_info", audioInfo);
  registry.add("battery_info", batteryInfo);
  registry.add("rom_info", romInfo);
  registry.add("native_properties", nativeProperties);
  registry.add("hard_id_list", hardIdList);
  registry.add("app_info", appInfo);
  registry.add("build_strs", buildStrs);
  registry.add("cpu_info", cpuInfo);
  registry.add("fonts_hash", fontsHash);
  registry.add("gpu_info", gpuInfo);
  registry.add("mem_info", memInfo);
  registry.add("proxy_info", proxyInfo);
  registry.add("mac_from_native", macFromNative);
  registry.add("mac_list", macList);
  registry.add("bt_info", btInfo);
  registry.add("user_agent", userAgent);
  registry.add("sensor_info", sensorInfo);
  registry.add("screen_info", screenInfo);
  registry.add("process_name", processName);
  registry.add("local_ip_address", localIpAddress);
  registry.add("app_sign_md5", appSignMd5);
  registry.add("qv_risk_sdk_version", sdkVersionInfo);
  // Added later than hard_id_list and therefore run earlier, although both deal with the
  // installation identifier.
  registry.add("uuid", installationUuid);
  registry.add("times_info", timesInfo);
  registry.add("app_list", appList);
  registry.add("risk_app", riskApp);
  registry.add("accessibility_list", accessibilityList);
  registry.add("privacy_allow_list", privacyAllowList);
  // The last add, so input_devices is first to run and action_detect_android_fake_location is
  // last.
  registry.add("input_devices", inputDevices);
}

}  // namespace risk
