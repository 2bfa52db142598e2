#pragma once
// A host that answers nothing: empty texts, number 0, no HTTP reply, no attachment, unknown
// framework answers, deliveries and store writes dropped. It stands in before a host is
// installed; test hosts derive from it and override what they need.
#include <memory>
#include <string>

#include "hostapi/host_bridge.h"

namespace risk {

class SilentHostBridge : public HostBridge {
 public:
  std::string text(HostText) override { return {}; }
  int32_t number() override { return 0; }
  std::unique_ptr<PostReply> post(const std::string&, const ByteString&) override { return nullptr; }
  void deliverEvent(const std::string&, int32_t, int32_t, const std::string&) override {}
  void deliverSituation(const std::string&, const std::string&) override {}
  void storeWrite(HostStore, const std::string&, const std::string&) override {}
  void storeRemove(HostStore, const std::string&) override {}
  std::string storeRead(HostStore, const std::string&) override { return {}; }
  bool attachThread(bool& attachedHere) override {
    attachedHere = false;
    return false;
  }
  void detachThread() override {}
  HostAnswer classPresent(const std::string&) override { return HostAnswer::Unknown; }
  HostAnswer packageInstalled(const std::string&) override { return HostAnswer::Unknown; }
  bool applicationFlags(int32_t&) override { return false; }
  HostAnswer javaDebuggerConnected() override { return HostAnswer::Unknown; }
};

}  // namespace risk
