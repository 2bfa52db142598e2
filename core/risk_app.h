#pragma once
// Per-application context: options, token state, request ring and report schedule.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/rw_lock.h"
#include "common/types.h"
#include "core/token_record.h"

namespace risk {

class RiskSdk;

class RiskApp {
 public:
  RiskApp(std::string appKey, RiskSdk* sdk);

  // Virtual operations, in slot order.
  virtual void reportSituation(std::unique_ptr<StringMap> parameters);
  virtual void deliverSituation(const std::string& text);
  virtual void onRiskEvent(uint32_t type, uint32_t code, const char* detail);
  virtual std::string situationText(const TokenRecord& token);
  virtual void fillSituation(const std::string& text, const StringMap& parameters, void* jsonObject);
  virtual ~RiskApp();
  virtual std::string getAppValue(const std::string& name);
  virtual void setAppValue(const std::string& name, const std::string& value);

  RiskApp(const RiskApp&) = delete;
  RiskApp& operator=(const RiskApp&) = delete;

  const std::string& appKey() const { return appKey_; }
  RiskSdk& sdk() const { return *sdk_; }

  // Options: replaced whole; callers work on copies.
  void setOptions(StringMap options);
  StringMap options() const;
  // The app's options with `pairs` written over them.
  StringMap callParameters(const StringMap& pairs) const;

  // Report scheduler: one report thread while a report is pending.
  void scheduleReport(int64_t delayMs, StringMap parameters);
  // Ends the report threads without reporting and waits for them; later schedules do nothing.
  // A subclass that overrides reportSituation calls it in its own destructor.
  void stopReports();

  // Token state (guarded by tokenMutex).
  std::mutex tokenMutex;
  std::condition_variable tokenSignal;
  TokenRecord currentToken;
  std::string cachedPayload;
  std::atomic<bool> requestInFlight{false};
  std::string lastEventState;

  // Request-rate ring (guarded by requestRingLock).
  static constexpr int kRequestRingSize = 60;
  int64_t requestTimes[kRequestRingSize] = {};
  uint32_t requestRingIndex = 0;
  RwLock requestRingLock;

 private:
  void runReportThread();

  std::string appKey_;
  RiskSdk* sdk_;

  mutable std::mutex optionsMutex_;
  StringMap options_;

  std::mutex reportMutex_;
  bool reportThreadRunning_ = false;
  uint64_t reportDeadline_ = ~uint64_t{0};
  // Report threads run detached; the context waits for them only when it is destroyed.
  std::condition_variable reportWake_;
  int reportThreadsAlive_ = 0;
  bool reportsStopped_ = false;
  std::unique_ptr<StringMap> pendingReportParameters_;
};

class AndroidRiskApp : public RiskApp {
 public:
  using RiskApp::RiskApp;
  ~AndroidRiskApp() override { stopReports(); }
  void reportSituation(std::unique_ptr<StringMap> parameters) override;
  void deliverSituation(const std::string& text) override;
  void onRiskEvent(uint32_t type, uint32_t code, const char* detail) override;
};

}  // namespace risk
