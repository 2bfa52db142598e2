#pragma once
// Per-application context: options, token state, request ring and report schedule.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/json.h"
#include "common/types.h"
#include "core/call_parameters.h"
#include "core/token_record.h"
#include "core/token_state.h"

namespace risk {

class RiskSdk;

class RiskApp {
 public:
  RiskApp(std::string appKey, RiskSdk* sdk);

  virtual ~RiskApp();
  RiskApp(const RiskApp&) = delete;
  RiskApp& operator=(const RiskApp&) = delete;

  // Situation reports: the base builds and sends nothing.
  virtual void reportSituation(std::unique_ptr<StringMap> parameters);
  virtual void deliverSituation(const std::string& text);
  virtual std::string situationText(const TokenRecord& token);
  // The snapshot's members, every one a string (the sealed text is written from them).
  virtual void fillSituation(const std::string& text, const StringMap& parameters, StringMap& snapshot);
  // An event delivered by the event list.
  virtual void onRiskEvent(uint32_t type, uint32_t code, const char* detail);
  // Stored values of this app: the SDK's, under the app key and ":".
  virtual std::string getAppValue(const std::string& name);
  virtual void setAppValue(const std::string& name, const std::string& value);
  // Several values as one change of the store, in the order given, and read back as one.
  virtual void setAppValues(const std::vector<std::pair<std::string, std::string>>& values);
  virtual std::vector<std::string> getAppValues(const std::vector<std::string>& names);
  // The generation of the store behind these values (RiskSdk::storeGeneration); a subclass
  // that keeps its values elsewhere answers for its own store.
  virtual bool appValuesGeneration(uint64_t& generation);

  const std::string& appKey() const { return appKey_; }
  RiskSdk& sdk() const { return *sdk_; }

  // Options: replaced whole; callers work on copies, or share them unchanged.
  void setOptions(StringMap options);
  StringMap options() const;
  // The app's options with `pairs` written over them.
  CallParameters callParameters(const StringMap& pairs) const;

  // Report scheduler: one report thread while a report is pending.
  void scheduleReport(int64_t delayMs, StringMap parameters);
  // Ends the report threads without reporting and waits for them; later schedules do nothing.
  // A subclass that overrides reportSituation calls it in its own destructor.
  void stopReports();

  TokenState& tokenState() { return tokenState_; }

 private:
  void runReportThread();

  std::string appKey_;
  RiskSdk* sdk_;
  TokenState tokenState_;

  std::shared_ptr<const StringMap> sharedOptions() const;

  mutable std::mutex optionsMutex_;
  std::shared_ptr<const StringMap> options_ = std::make_shared<const StringMap>();

  std::mutex reportMutex_;
  bool reportThreadRunning_ = false;
  uint64_t reportDeadline_ = ~uint64_t{0};
  // Report threads run detached; the context waits for them only when it is destroyed.
  std::condition_variable reportWake_;
  int reportThreadsAlive_ = 0;
  bool reportsStopped_ = false;
  std::unique_ptr<StringMap> pendingReportParameters_;
};

}  // namespace risk
