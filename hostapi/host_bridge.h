#pragma once
// What the library asks of the host application's Java side: the static methods of the host
// class and a few framework queries. The JNI bridge is installed when the library loads; C++
// tests install a fake with `installHostBridge`. Nothing here knows JNI.
#include <cstdint>
#include <memory>
#include <string>

#include "common/types.h"

namespace risk {

// Host methods that take nothing and return text ("()Ljava/lang/String;").
enum class HostText {
  HostString,        // "f54d3eb"
  RiskApps,          // "fc98f3d"
  AutomationDriver,  // "f13a96a"
  FakeLocation,      // "f7188e1"
  DeviceIds,         // "f1578e2"
  DeviceIdsExt,      // "f50e08d"
  AndroidId,         // "fef56a0"
  Telephony,         // "fa507ea"
  BuildTexts,        // "f6e60da"
  BuildFingerprint,  // "fee4375"
  UsbState,          // "f43b146"
  Settings,          // "fd1ba48"
  Audio,             // "f9eb9cf"
  Battery,           // "f83f456"
  Graphics,          // "f525577"
  Memory,            // "f723eb4"
  Bluetooth,         // "f9c88c1"
  SensorDigest,      // "f562b64"
  Screen,            // "f8ee83d"
  ProcessName,       // "f0ea7a1"
  Times,             // "fb58283"
  InputDevices,      // "f664d69"
  Location,          // "fb1b846"
  Wifi,              // "f55da6d"
  CellInfo,          // "fc801c1"
  ProxyVerdict,      // "fd7fd33"
  ProxyFacts,        // "f2cd759"
  VpnVerdict,        // "f4bb4fd"
  MacAddress,        // "f4770a0"
  LocalAddresses,    // "ff0ff68"
  AppInfo,           // "f905e9d"
  AppList,           // "fe53547"
  UserAgent,         // "f7404f8"
  SigningDigest,     // "f47add0"
  Accessibility,     // "f822f4e"
  AdbDebug,          // "f85b388"
  ApkDebuggable,     // "f815fea"
  Charging,          // "fa7a091"
  CloudPhone,        // "fbabaa8"
  CloudSimulator,    // "f4f0bb3"
  GroupControl,      // "fb417f2"
  VirtualApp,        // "f28933f"
  Fasten,            // "f88e8c0"
};
constexpr int kHostTextCount = static_cast<int>(HostText::Fasten) + 1;

// Java method name of a text method.
const char* hostTextMethodName(HostText method);

// The three key-value stores of the host, used by the local store.
enum class HostStore { A, B, C };

// A yes-or-no question put to the Java side; Unknown when it could not be asked.
enum class HostAnswer { Unknown, No, Yes };

// Status and body of one HTTP exchange; status -1 when the host's status was unreadable.
struct PostReply {
  int32_t status = -1;
  ByteString body;
};

class HostBridge {
 public:
  virtual ~HostBridge() = default;

  // Empty when the host gives nothing (no environment, exception, null).
  virtual std::string text(HostText method) = 0;
  // "fa04a0b"; 0 when unavailable.
  virtual int32_t number() = 0;
  // "fc7ec8a"; null when the host gave no reply.
  virtual std::unique_ptr<PostReply> post(const std::string& url, const ByteString& body) = 0;
  // "f4887c4" with the app key, type, code and text.
  virtual void deliverEvent(const std::string& appKey, int32_t type, int32_t code,
                            const std::string& text) = 0;
  // "f0100aa" with the app key and the report's result text.
  virtual void deliverSituation(const std::string& appKey, const std::string& text) = 0;
  // Host stores A ("faeaeb3"/"f39995a"/"f6a78aa"), B ("f74d83b"/"f3f5864"/"f4e8f2b") and
  // C ("f01ef2c"/"fac9c7d"/"f6eadf3", store name ".sf.db"). Names and values pass unchanged.
  virtual void storeWrite(HostStore store, const std::string& name, const std::string& value) = 0;
  virtual void storeRemove(HostStore store, const std::string& name) = 0;
  virtual std::string storeRead(HostStore store, const std::string& name) = 0;

  // Attaches the calling thread to the host for a while (see HostAttachment); false when no
  // host can be reached. `attachedHere` tells whether this call attached it, so that
  // `detachThread` is owed.
  virtual bool attachThread(bool& attachedHere) = 0;
  virtual void detachThread() = 0;

  // Framework queries of the environment checks.
  // A class of that name ("a.b.C") through the application's class loader.
  virtual HostAnswer classPresent(const std::string& className) = 0;
  // PackageManager.getPackageInfo(name, 0) found the package.
  virtual HostAnswer packageInstalled(const std::string& packageName) = 0;
  // ApplicationInfo.flags of the application; false when it could not be read.
  virtual bool applicationFlags(int32_t& flags) = 0;
  // android.os.Debug.isDebuggerConnected().
  virtual HostAnswer javaDebuggerConnected() = 0;
};

// The process-wide bridge: the installed one, else one that answers nothing.
HostBridge& hostBridge();

// Makes `bridge` the process-wide bridge (the JNI bridge at load, fakes in C++ tests); null
// leaves the one that answers nothing. Not owned: it must outlive every use.
void installHostBridge(HostBridge* bridge);

}  // namespace risk
