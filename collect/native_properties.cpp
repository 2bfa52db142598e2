// native_properties: 182 property reads, in a fixed order, some gated by the privacy mask.
#include <cstdint>

#include "collect/action_output.h"
#include "collect/actions.h"
#include "platform/system_properties.h"
#include "hostapi/privacy_flags.h"

namespace risk {
namespace {

// One row ties an output key to the property that fills it and to the privacy bit that must be
// granted first. Rows are independent of one another: a property may appear under several keys,
// but a key appears in one row only, across both tables. Keep it so when adding rows, since a
// second row with the same key would write to an entry that an earlier row may already have
// filled.
struct PropertyRead {
  const char* key;
  const char* property;
  uint64_t privacyBit;  // 0: always read
};

// Read only on API levels 17 to 28.
constexpr PropertyRead kLegacyReads[] = {
    {"K253", "net.dns1", 0},
    {"K1040", "wlan.interface", 0},
    {"K1041", "wlan.driver.status", 0},
    {"K1042", "wlan.driver.macaddr", privacy::kMac},
    {"K1131", "ro.serialno", privacy::kSerial},
    {"K1091", "ro.boot.serialno", privacy::kSerial},
    {"K1093", "ro.boot.btmacaddr", 0},
    {"K1265", "persist.radio.imei", privacy::kImei},
    {"K1266", "persist.radio.imei1", privacy::kImei},
    {"K1267", "persist.radio.imei2", privacy::kImei},
    {"K1268", "persist.radio.meid", privacy::kImei},
    {"K1155", "ro.ril.miui.imei0", privacy::kImei},
    {"K1156", "ro.ril.miui.imei1", privacy::kImei},
    {"K1157", "ro.ril.oem.imei", privacy::kImei},
    {"K1158", "ro.ril.oem.imei1", privacy::kImei},
    {"K1159", "ro.ril.oem.imei2", privacy::kImei},
    {"K1160", "ro.ril.oem.meid", privacy::kMeid},
    {"K1151", "ro.runtime.firstboot", 0},
    {"K1147", "ro.vendor.extension_library", 0},
    {"K1276", "persist.service.bdroid.bdaddr", 0},
};

// Read on every API level, 162 rows from top to bottom. Some properties are listed twice under
// different keys, such as gsm.version.baseband for K138 and K307 or ro.product.model for K1111 and
// K303; each row does its own read, so dropping one loses a key. Gaps in the numbering are not
// free keys: K1040 to K1042, K1091 and K1093, for example, belong to kLegacyReads. A new row that
// reads a subscriber or device identifier needs its privacy bit here, because 0 means that no
// permission is asked for.
constexpr PropertyRead kReads[] = {
    {"K137", "ro.debuggable", 0},
    {"K138", "gsm.version.baseband", 0},
    {"K307", "gsm.version.baseband", 0},
    {"K1000", "dhcp.wlan0.dns1", 0},
    {"K1001", "dhcp.wlan0.dns2", 0},
    {"K1002", "dhcp.wlan0.dns3", 0},
    {"K1003", "dhcp.wlan0.dns4", 0},
    {"K1004", "dhcp.wlan0.domain", 0},
    {"K1005", "dhcp.wlan0.gateway", 0},
    {"K1006", "dhcp.wlan0.ipaddress", 0},
    {"K1007", "dhcp.wlan0.server", 0},
    {"K1020", "dhcp.eth1.dns1", 0},
    {"K1021", "dhcp.eth1.dns2", 0},
    {"K1022", "dhcp.eth1.dns3", 0},
    {"K1023", "dhcp.eth1.dns4", 0},
    {"K1024", "dhcp.eth1.domain", 0},
    {"K1025", "dhcp.eth1.gateway", 0},
    {"K1026", "dhcp.eth1.ipaddress", 0},
    {"K1027", "dhcp.eth1.server", 0},
    {"K1043", "wifi.interface", 0},
    {"K1044", "dhcp.wlan", 0},
    {"K1045", "net.hostname", 0},
    {"K1046", "net.bt.name", 0},
    {"K1060", "ro.build.version.release", 0},
    {"K1061", "ro.build.version.security_patch", 0},
    {"K1062", "ro.build.fingerprint", 0},
    {"K1063", "ro.build.host", 0},
    {"K1064", "ro.build.date.utc", 0},
    {"K1065", "ro.build.display.id", 0},
    {"K1066", "ro.build.id", 0},
    {"K1067", "ro.build.tags", 0},
    {"K1068", "ro.build.user", 0},
    {"K1069", "ro.build.description", 0},
    {"K1070", "ro.build.changelist", 0},
    {"K1071", "ro.build.hidden_ver", 0},
    {"K1072", "ro.build.date.utc", 0},
    {"K1073", "ro.build.type", 0},
    {"K1074", "ro.build.version.sdk", 0},
    {"K1075", "ro.build.hidden_ver", 0},
    {"K1076", "ro.build.PDA", 0},
    {"K1077", "ro.build.date", 0},
    {"K1078", "ro.build.characteristics", 0},
    {"K1079", "ro.build.hide.settings", 0},
    {"K1080", "ro.build.expect.baseband", 0},
    {"K1081", "ro.build.expect.bootloader", 0},
    {"K1082", "ro.build.version.base_os", 0},
    {"K1083", "ro.build.version.codename", 0},
    {"K1084", "ro.build.version.incremental", 0},
    {"K1085", "ro.build.version.preview_sdk", 0},
    {"K1086", "ro.build.version.sdk", 0},
    {"K1090", "ro.boot.bootloader", 0},
    {"K1092", "ro.boot.sec_atd.tty", 0},
    {"K1094", "ro.boot.wifimacaddr", 0},
    {"K1095", "ro.boot.securebootkeyhash", 0},
    {"K1110", "ro.product.device", 0},
    {"K1111", "ro.product.model", 0},
    {"K303", "ro.product.model", 0},
    {"K1112", "ro.product.brand", 0},
    {"K1113", "ro.product.name", 0},
    {"K1114", "ro.product.cpu.abi", 0},
    {"K1115", "ro.product.cpu.abi2", 0},
    {"K1116", "ro.product.cpu.abilist", 0},
    {"K1117", "ro.product.manufacturer", 0},
    {"K304", "ro.product.manufacturer", 0},
    {"K1118", "ro.product.board", 0},
    {"K305", "ro.product.board", 0},
    {"K302", "ro.build.flavor", 0},
    {"K1130", "ro.hardware", 0},
    {"K301", "ro.hardware", 0},
    {"K1132", "ro.secure", 0},
    {"K1133", "ro.recovery_id", 0},
    {"K1134", "ro.chipname", 0},
    {"K1135", "ro.carrier", 0},
    {"K1136", "ro.board.platform", 0},
    {"K306", "ro.board.platform", 0},
    {"K1137", "ro.board.boardid", 0},
    {"K1138", "ro.opengles.version", 0},
    {"K1139", "ro.qc.sdk.gestures.camera", 0},
    {"K1140", "ro.qc.sdk.sensors.gestures", 0},
    {"K1141", "ro.gps.agps_provider", 0},
    {"K1142", "ro.com.google.clientidbase", 0},
    {"K1143", "ro.adb.secure", 0},
    {"K1144", "ro.multisim.simslotcount", 0},
    {"K1145", "ro.nfc.port", 0},
    {"K1146", "ro.kernel.qemu", 0},
    {"K1148", "ro.csc.country_code", 0},
    {"K1149", "ro.csc.sales_code", 0},
    {"K1150", "ro.fota.device", 0},
    {"K1152", "ro.mtk.hardware", 0},
    {"K1153", "ro.config.browser_useragent1", 0},
    {"K1154", "ro.config.browser_useragent2", 0},
    {"K1161", "ro.sys.oem.sno", 0},
    {"K1162", "ro.aliyun.clouduuid", 0},
    {"K1163", "ro.yunos.version", 0},
    {"K1164", "ro.yunos.device.cpu", 0},
    {"K1165", "ro.yunos.device.romsize", 0},
    {"K1166", "ro.mediatek.project.path", 0},
    {"K1167", "ro.mediatek.version.release", 0},
    {"K1168", "ro.meizu.hardware.emmc", 0},
    {"K1169", "ro.meizu.hardware.psn", 0},
    {"K1170", "ro.meizu.hardware.version", 0},
    {"K1171", "ro.meizu.product.model", 0},
    {"K1172", "ro.genymotion.version", 0},
    {"K1190", "gsm.serial", 0},
    {"K1191", "gsm.sim.hw_atr", 0},
    {"K1192", "gsm.sim.hw_atr1", 0},
    {"K1193", "gsm.sim.state", 0},
    {"K1194", "gsm.sim.state2", 0},
    {"K1195", "gsm.version.baseband2", 0},
    {"K1196", "gsm.version.ril-impl", 0},
    {"K1197", "gsm.current.phone-type", 0},
    {"K1198", "gsm.current.phone-type2", 0},
    {"K1199", "gsm.network.type", 0},
    {"K1200", "gsm.network.type2", 0},
    {"K1201", "gsm.operator.isroaming", 0},
    {"K1202", "gsm.operator.isroaming2", 0},
    {"K1203", "gsm.operator.numeric", 0},
    {"K1204", "gsm.operator.numeric2", 0},
    {"K1210", "ril.hw_ver", 0},
    {"K1211", "ril.modem.board", 0},
    {"K1212", "ril.modem.board2", 0},
    {"K1213", "ril.official_cscver", 0},
    {"K1214", "ril.product_code", 0},
    {"K1215", "ril.sw_ver", 0},
    {"K1216", "ril.sw_ver2", 0},
    {"K1217", "ril.ICC_TYPE", 0},
    {"K1218", "ril.ICC_TYPE2", 0},
    {"K1219", "ril.serialnumber", privacy::kSimSerial},
    {"K1220", "ril.subscription.types", 0},
    {"K1221", "ril.timezoneID", 0},
    {"K1222", "ril.iccid.sim1", privacy::kSimSerial},
    {"K1223", "ril.iccid.sim2", privacy::kSimSerial},
    {"K1224", "ril.hw_modem0.rssi", 0},
    {"K1225", "ril.hw_modem1.rssi", 0},
    {"K1226", "ril.hw_modem2.rssi", 0},
    {"K1240", "phone.imei", privacy::kImei},
    {"K1241", "phone.imsi", privacy::kImsi},
    {"K1242", "phone.linenum", 0},
    {"K1243", "phone.simserial", privacy::kSimSerial},
    {"K1260", "persist.radio.plmnname_1", 0},
    {"K1261", "persist.radio.plmnname_2", 0},
    {"K1262", "persist.radio.previousiccid0", privacy::kSimSerial},
    {"K1263", "persist.radio.previousiccid1", privacy::kSimSerial},
    {"K1264", "persist.radio.balong0_iccid", privacy::kSimSerial},
    {"K1269", "persist.radio.data.iccid", privacy::kSimSerial},
    {"K1270", "persist.radio.device.imei", privacy::kImei},
    {"K1271", "persist.radio.cfu.iccid.0", privacy::kSimSerial},
    {"K1272", "persist.sys.timezone", 0},
    {"K1273", "persist.sys.country", 0},
    {"K1274", "persist.sys.oppo.device.imei", privacy::kImei},
    {"K1275", "persist.sys.updater.imei", privacy::kImei},
    {"K1290", "androVM.vkeyboard_mode", 0},
    {"K1291", "androVM.vbox_graph_mode", 0},
    {"K1292", "androVM.vbox_dpi", 0},
    {"K1293", "qemu.sf.lcd_density", 0},
    {"K1294", "qemu.sf.fake_camera", 0},
    {"K1310", "init.svc.adbd", 0},
    {"K1311", "rild.libargs", 0},
    {"K1312", "keyguard.no_require_sim", 0},
    {"K1313", "sys.usb.state", 0},
    {"K1314", "ro.allow.mock.location", 0},
    {"K1315", "ro.bootloader", 0},
};

// Counts the rows of both tables at compile time: 20 legacy rows plus 162 others. Adding or
// removing a row stops the build until the number is changed too, but moving a row from one table
// to the other goes unnoticed. The sum is the upper limit for one run; outside API levels 17 to
// 28, or with privacy bits clear, fewer properties are read.
static_assert(sizeof kLegacyReads / sizeof kLegacyReads[0] + sizeof kReads / sizeof kReads[0] == 182,
              "native_properties makes 182 reads");

// Walks one table in row order. Taking the array by reference lets the compiler deduce N, so
// tables of different lengths share this code and the range loop knows where to end; a plain
// pointer parameter would lose the length.
template <size_t N>
void readAll(StringMap& output, const PropertyRead (&reads)[N]) {
  // One string serves all rows. Text left from an earlier row cannot end up under a later key,
  // because a value is stored only after the read for that same row has succeeded.
  std::string value;
  for (const PropertyRead& read : reads) {
    // The permission is tested before the property is touched, so a refused identifier is not even
    // read. Testing for 0 first keeps ungated rows independent of how privacyGranted treats an
    // empty mask. A refused row is skipped by itself, and the rows after it are still tried.
    if (read.privacyBit != 0 && !privacyGranted(read.privacyBit)) continue;
    // When the read reports false, the key is left as it was in the output; no placeholder is
    // written for it.
    if (platform::readPropertyValue(read.property, value)) putValue(output, read.key, value);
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
