// native_properties: 182 property reads, in a fixed order, some gated by the privacy mask.
#include <cstdint>
#include <string>
#include <string_view>

#include "checks/material_lines.h"
#include "collect/action_output.h"
#include "collect/actions.h"
#include "platform/system_properties.h"
#include "hostapi/privacy_flags.h"

namespace risk {
namespace {

// One read a line: "GATE KEY PROPERTY", GATE the privacy bit that must be granted (0: always
// read). Text rather than a table of pointers, which cost the library 364 relocations.
static_assert(privacy::kImei == 1 && privacy::kImsi == 2 && privacy::kMeid == 4 && privacy::kSerial == 8 &&
                  privacy::kMac == 16 && privacy::kSimSerial == 32,
              "the gates below are written as these numbers");

// Read only on API levels 17 to 28.
constexpr char kLegacyReads[] =
    "0 K253 net.dns1\n"
    "0 K1040 wlan.interface\n"
    "0 K1041 wlan.driver.status\n"
    "16 K1042 wlan.driver.macaddr\n"
    "8 K1131 ro.serialno\n"
    "8 K1091 ro.boot.serialno\n"
    "0 K1093 ro.boot.btmacaddr\n"
    "1 K1265 persist.radio.imei\n"
    "1 K1266 persist.radio.imei1\n"
    "1 K1267 persist.radio.imei2\n"
    "1 K1268 persist.radio.meid\n"
    "1 K1155 ro.ril.miui.imei0\n"
    "1 K1156 ro.ril.miui.imei1\n"
    "1 K1157 ro.ril.oem.imei\n"
    "1 K1158 ro.ril.oem.imei1\n"
    "1 K1159 ro.ril.oem.imei2\n"
    "4 K1160 ro.ril.oem.meid\n"
    "0 K1151 ro.runtime.firstboot\n"
    "0 K1147 ro.vendor.extension_library\n"
    "0 K1276 persist.service.bdroid.bdaddr\n";

constexpr char kReads[] =
    "0 K137 ro.debuggable\n"
    "0 K138 gsm.version.baseband\n"
    "0 K307 gsm.version.baseband\n"
    "0 K1000 dhcp.wlan0.dns1\n"
    "0 K1001 dhcp.wlan0.dns2\n"
    "0 K1002 dhcp.wlan0.dns3\n"
    "0 K1003 dhcp.wlan0.dns4\n"
    "0 K1004 dhcp.wlan0.domain\n"
    "0 K1005 dhcp.wlan0.gateway\n"
    "0 K1006 dhcp.wlan0.ipaddress\n"
    "0 K1007 dhcp.wlan0.server\n"
    "0 K1020 dhcp.eth1.dns1\n"
    "0 K1021 dhcp.eth1.dns2\n"
    "0 K1022 dhcp.eth1.dns3\n"
    "0 K1023 dhcp.eth1.dns4\n"
    "0 K1024 dhcp.eth1.domain\n"
    "0 K1025 dhcp.eth1.gateway\n"
    "0 K1026 dhcp.eth1.ipaddress\n"
    "0 K1027 dhcp.eth1.server\n"
    "0 K1043 wifi.interface\n"
    "0 K1044 dhcp.wlan\n"
    "0 K1045 net.hostname\n"
    "0 K1046 net.bt.name\n"
    "0 K1060 ro.build.version.release\n"
    "0 K1061 ro.build.version.security_patch\n"
    "0 K1062 ro.build.fingerprint\n"
    "0 K1063 ro.build.host\n"
    "0 K1064 ro.build.date.utc\n"
    "0 K1065 ro.build.display.id\n"
    "0 K1066 ro.build.id\n"
    "0 K1067 ro.build.tags\n"
    "0 K1068 ro.build.user\n"
    "0 K1069 ro.build.description\n"
    "0 K1070 ro.build.changelist\n"
    "0 K1071 ro.build.hidden_ver\n"
    "0 K1072 ro.build.date.utc\n"
    "0 K1073 ro.build.type\n"
    "0 K1074 ro.build.version.sdk\n"
    "0 K1075 ro.build.hidden_ver\n"
    "0 K1076 ro.build.PDA\n"
    "0 K1077 ro.build.date\n"
    "0 K1078 ro.build.characteristics\n"
    "0 K1079 ro.build.hide.settings\n"
    "0 K1080 ro.build.expect.baseband\n"
    "0 K1081 ro.build.expect.bootloader\n"
    "0 K1082 ro.build.version.base_os\n"
    "0 K1083 ro.build.version.codename\n"
    "0 K1084 ro.build.version.incremental\n"
    "0 K1085 ro.build.version.preview_sdk\n"
    "0 K1086 ro.build.version.sdk\n"
    "0 K1090 ro.boot.bootloader\n"
    "0 K1092 ro.boot.sec_atd.tty\n"
    "0 K1094 ro.boot.wifimacaddr\n"
    "0 K1095 ro.boot.securebootkeyhash\n"
    "0 K1110 ro.product.device\n"
    "0 K1111 ro.product.model\n"
    "0 K303 ro.product.model\n"
    "0 K1112 ro.product.brand\n"
    "0 K1113 ro.product.name\n"
    "0 K1114 ro.product.cpu.abi\n"
    "0 K1115 ro.product.cpu.abi2\n"
    "0 K1116 ro.product.cpu.abilist\n"
    "0 K1117 ro.product.manufacturer\n"
    "0 K304 ro.product.manufacturer\n"
    "0 K1118 ro.product.board\n"
    "0 K305 ro.product.board\n"
    "0 K302 ro.build.flavor\n"
    "0 K1130 ro.hardware\n"
    "0 K301 ro.hardware\n"
    "0 K1132 ro.secure\n"
    "0 K1133 ro.recovery_id\n"
    "0 K1134 ro.chipname\n"
    "0 K1135 ro.carrier\n"
    "0 K1136 ro.board.platform\n"
    "0 K306 ro.board.platform\n"
    "0 K1137 ro.board.boardid\n"
    "0 K1138 ro.opengles.version\n"
    "0 K1139 ro.qc.sdk.gestures.camera\n"
    "0 K1140 ro.qc.sdk.sensors.gestures\n"
    "0 K1141 ro.gps.agps_provider\n"
    "0 K1142 ro.com.google.clientidbase\n"
    "0 K1143 ro.adb.secure\n"
    "0 K1144 ro.multisim.simslotcount\n"
    "0 K1145 ro.nfc.port\n"
    "0 K1146 ro.kernel.qemu\n"
    "0 K1148 ro.csc.country_code\n"
    "0 K1149 ro.csc.sales_code\n"
    "0 K1150 ro.fota.device\n"
    "0 K1152 ro.mtk.hardware\n"
    "0 K1153 ro.config.browser_useragent1\n"
    "0 K1154 ro.config.browser_useragent2\n"
    "0 K1161 ro.sys.oem.sno\n"
    "0 K1162 ro.aliyun.clouduuid\n"
    "0 K1163 ro.yunos.version\n"
    "0 K1164 ro.yunos.device.cpu\n"
    "0 K1165 ro.yunos.device.romsize\n"
    "0 K1166 ro.mediatek.project.path\n"
    "0 K1167 ro.mediatek.version.release\n"
    "0 K1168 ro.meizu.hardware.emmc\n"
    "0 K1169 ro.meizu.hardware.psn\n"
    "0 K1170 ro.meizu.hardware.version\n"
    "0 K1171 ro.meizu.product.model\n"
    "0 K1172 ro.genymotion.version\n"
    "0 K1190 gsm.serial\n"
    "0 K1191 gsm.sim.hw_atr\n"
    "0 K1192 gsm.sim.hw_atr1\n"
    "0 K1193 gsm.sim.state\n"
    "0 K1194 gsm.sim.state2\n"
    "0 K1195 gsm.version.baseband2\n"
    "0 K1196 gsm.version.ril-impl\n"
    "0 K1197 gsm.current.phone-type\n"
    "0 K1198 gsm.current.phone-type2\n"
    "0 K1199 gsm.network.type\n"
    "0 K1200 gsm.network.type2\n"
    "0 K1201 gsm.operator.isroaming\n"
    "0 K1202 gsm.operator.isroaming2\n"
    "0 K1203 gsm.operator.numeric\n"
    "0 K1204 gsm.operator.numeric2\n"
    "0 K1210 ril.hw_ver\n"
    "0 K1211 ril.modem.board\n"
    "0 K1212 ril.modem.board2\n"
    "0 K1213 ril.official_cscver\n"
    "0 K1214 ril.product_code\n"
    "0 K1215 ril.sw_ver\n"
    "0 K1216 ril.sw_ver2\n"
    "0 K1217 ril.ICC_TYPE\n"
    "0 K1218 ril.ICC_TYPE2\n"
    "32 K1219 ril.serialnumber\n"
    "0 K1220 ril.subscription.types\n"
    "0 K1221 ril.timezoneID\n"
    "32 K1222 ril.iccid.sim1\n"
    "32 K1223 ril.iccid.sim2\n"
    "0 K1224 ril.hw_modem0.rssi\n"
    "0 K1225 ril.hw_modem1.rssi\n"
    "0 K1226 ril.hw_modem2.rssi\n"
    "1 K1240 phone.imei\n"
    "2 K1241 phone.imsi\n"
    "0 K1242 phone.linenum\n"
    "32 K1243 phone.simserial\n"
    "0 K1260 persist.radio.plmnname_1\n"
    "0 K1261 persist.radio.plmnname_2\n"
    "32 K1262 persist.radio.previousiccid0\n"
    "32 K1263 persist.radio.previousiccid1\n"
    "32 K1264 persist.radio.balong0_iccid\n"
    "32 K1269 persist.radio.data.iccid\n"
    "1 K1270 persist.radio.device.imei\n"
    "32 K1271 persist.radio.cfu.iccid.0\n"
    "0 K1272 persist.sys.timezone\n"
    "0 K1273 persist.sys.country\n"
    "1 K1274 persist.sys.oppo.device.imei\n"
    "1 K1275 persist.sys.updater.imei\n"
    "0 K1290 androVM.vkeyboard_mode\n"
    "0 K1291 androVM.vbox_graph_mode\n"
    "0 K1292 androVM.vbox_dpi\n"
    "0 K1293 qemu.sf.lcd_density\n"
    "0 K1294 qemu.sf.fake_camera\n"
    "0 K1310 init.svc.adbd\n"
    "0 K1311 rild.libargs\n"
    "0 K1312 keyguard.no_require_sim\n"
    "0 K1313 sys.usb.state\n"
    "0 K1314 ro.allow.mock.location\n"
    "0 K1315 ro.bootloader\n";

constexpr size_t lineCount(std::string_view text) {
  size_t lines = 0;
  for (const char c : text) lines += c == '\n';
  return lines;
}
static_assert(lineCount(kLegacyReads) + lineCount(kReads) == 182, "native_properties makes 182 reads");

void readAll(StringMap& output, std::string_view reads) {
  MaterialLines lines(reads);
  uint32_t gate = 0;
  std::string_view entry;
  std::string key, property, value;  // the property is copied for its terminating zero
  while (lines.next(gate, entry)) {
    if (gate != 0 && !privacyGranted(gate)) continue;
    const size_t space = entry.find(' ');
    key.assign(entry.substr(0, space));
    property.assign(entry.substr(space + 1));
    if (platform::readPropertyValue(property.c_str(), value)) putValue(output, key, value);
  }
}

}  // namespace

// The level is a parameter, so the choice of tables depends on the argument alone and not on a
// lookup made in here.
void collectNativeProperties(StringMap& output, int level) {
  // Both ends are included: levels 17 and 28 read the two tables, while 16 and 29 read only
  // kReads. A level of zero or below, should a caller pass one, also skips the legacy rows. They
  // go first, so their keys are stored ahead of the others.
  if (level >= 17 && level <= 28) readAll(output, kLegacyReads);
  readAll(output, kReads);
}

// Adapts the collector to the common action signature; the app and the extra pointer are not
// needed, since the level comes from the platform.
void nativeProperties(RiskApp&, StringMap& output, void*) { collectNativeProperties(output, platform::apiLevel()); }

}  // namespace risk
