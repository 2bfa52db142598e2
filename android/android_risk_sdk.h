#pragma once
// The SDK object of an Android host: its contexts and event list reach the host, its values
// live in the local store, and its initialisation starts the report queue and the checks.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/risk_sdk.h"
#include "store/local_store.h"

namespace risk {

class AndroidRiskSdk : public RiskSdk {
 public:
  AndroidRiskSdk();
  ~AndroidRiskSdk() override;

  // The event list and the 41 actions.
  void setUp() override;
  RiskApp* createApp(const std::string& appKey) override;
  std::unique_ptr<EventList> createEventList() override;
  std::string loadValue(const std::string& name) override;
  void saveValue(const std::string& name, const std::string& value) override;
  std::string loadOrCreateValue(const std::string& name, const std::function<std::string()>& make) override;
  void saveValues(const std::vector<std::pair<std::string, std::string>>& values) override;
  std::vector<std::string> loadValues(const std::vector<std::string>& names) override;
  bool storeGeneration(uint64_t& generation) override;
  std::unique_ptr<PostReply> postRequest(const std::string& url, const ByteString& body) override;

  // Once the runtime context is recorded (once per process): the event consumer, the report
  // queue, the host's values, the process facts and the environment checks.
  void initAndroid();

  LocalStore& store() { return store_; }

 private:
  LocalStore store_;
};

}  // namespace risk
