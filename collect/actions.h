#pragma once
// The 41 collection actions, each with the Action signature.
#include "common/types.h"
#include "core/action_registry.h"

namespace risk {

class RiskApp;

#define RISK_ACTION(name) void name(RiskApp& app, StringMap& output, void* opaque)

// Environment-risk relays and the event history.
RISK_ACTION(detectFakeLocation);
RISK_ACTION(detectSelenium);
RISK_ACTION(eventHistory);
RISK_ACTION(injectFrame);
RISK_ACTION(riskApp);

// System properties and identifiers.
RISK_ACTION(deviceIds);
RISK_ACTION(deviceIdsExt);
RISK_ACTION(telephoneInfo);
RISK_ACTION(romInfo);
RISK_ACTION(nativeProperties);
RISK_ACTION(hardIdList);
RISK_ACTION(buildStrs);

// Hardware and system.
RISK_ACTION(readUsbState);
RISK_ACTION(settingInfo);
RISK_ACTION(audioInfo);
RISK_ACTION(batteryInfo);
RISK_ACTION(cpuInfo);
RISK_ACTION(fontsHash);
RISK_ACTION(gpuInfo);
RISK_ACTION(memInfo);
RISK_ACTION(btInfo);
RISK_ACTION(sensorInfo);
RISK_ACTION(screenInfo);
RISK_ACTION(processName);
RISK_ACTION(timesInfo);
RISK_ACTION(inputDevices);

// Network.
RISK_ACTION(gpsLocation);
RISK_ACTION(wifiInfo);
RISK_ACTION(bsInfo);
RISK_ACTION(proxyInfo);
RISK_ACTION(macFromNative);
RISK_ACTION(macList);
RISK_ACTION(localIpAddress);

// Application and runtime.
RISK_ACTION(appInfo);
RISK_ACTION(userAgent);
RISK_ACTION(appSignMd5);
RISK_ACTION(sdkVersionInfo);
RISK_ACTION(installationUuid);
RISK_ACTION(appList);
RISK_ACTION(accessibilityList);
RISK_ACTION(privacyAllowList);

#undef RISK_ACTION

// Registers the 41 actions in catalogue order.
void registerAllActions(ActionRegistry& registry);

// native_properties for a given API level (the action uses the process's).
void collectNativeProperties(StringMap& output, int apiLevel);

}  // namespace risk
