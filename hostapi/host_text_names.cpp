#include "hostapi/host_bridge.h"

namespace risk {
namespace {

// In the order of HostText.
constexpr const char* kTextMethodNames[kHostTextCount] = {
    "f54d3eb", "fc98f3d", "f13a96a", "f7188e1", "f1578e2", "f50e08d", "fef56a0", "fa507ea",
    "f6e60da", "fee4375", "f43b146", "fd1ba48", "f9eb9cf", "f83f456", "f525577", "f723eb4",
    "f9c88c1", "f562b64", "f8ee83d", "f0ea7a1", "fb58283", "f664d69", "fb1b846", "f55da6d",
    "fc801c1", "fd7fd33", "f2cd759", "f4bb4fd", "f4770a0", "ff0ff68", "f905e9d", "fe53547",
    "f7404f8", "f47add0", "f822f4e", "f85b388", "f815fea", "fa7a091", "fbabaa8", "f4f0bb3",
    "fb417f2", "f28933f", "f88e8c0",
};

}  // namespace

const char* hostTextMethodName(HostText method) {
  const int index = static_cast<int>(method);
  return index >= 0 && index < kHostTextCount ? kTextMethodNames[index] : "";
}

}  // namespace risk
