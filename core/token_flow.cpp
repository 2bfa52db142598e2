#include "core/token_flow.h"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "container/container.h"
#include "core/options.h"
#include "core/request_throttle.h"
#include "core/risk_app.h"
#include "core/risk_sdk.h"
#include "core/token_clock.h"
#include "crypto/cipher_scheme.h"
#include "crypto/encoding.h"
#include "events/event_list.h"
#include "platform/log.h"
#include "wire/envelope.h"

namespace risk {

const char kStoredTokenName[] = "e150beba69983d909657d9003c0a4378";
const char kStoredTokenTimeName[] = "eca0f8197edb14b1f0054232fe919e5c";
const char kInstallationIdName[] = "23cc1e124d85f44833fc3ecd256ae856";

namespace {

std::atomic<int32_t> requestCode{0};
std::atomic<int32_t> failureCode{0};

TokenRecord copyCurrent(RiskApp& app) {
  std::lock_guard<std::mutex> lock(app.tokenMutex);
  return app.currentToken;
}

TokenRecord storedRecord(RiskApp& app) {
  TokenRecord stored;
  stored.kind = TokenKind::Stored;
  stored.token = app.getAppValue(kStoredTokenName);
  int64_t receivedAt = std::atoll(app.getAppValue(kStoredTokenTimeName).c_str());
  // A damaged entry near the top of the range must not overflow.
  constexpr int64_t kLatestReceipt = std::numeric_limits<int64_t>::max() - kTokenLifetimeMs;
  if (receivedAt == 0) return stored;
  stored.expiresAt =
      receivedAt > kLatestReceipt ? std::numeric_limits<int64_t>::max() : receivedAt + kTokenLifetimeMs;
  return stored;
}

bool usableAt(const TokenRecord& record, int64_t nowMs) {
  return record.kind != TokenKind::Local && !record.token.empty() && nowMs < record.expiresAt;
}

std::string eventState(RiskApp& app) {
  EventList* events = app.sdk().events();
  return events != nullptr ? events->stateText() : std::string();
}

RequestHeaderFields headerFor(RiskApp& app, const std::string& previousToken) {
  RiskSdk& sdk = app.sdk();
  RequestHeaderFields header;
  header.sdkVersion = sdk.sdkVersion;
  header.hostString = sdk.hostString;
  header.hostNumber = sdk.hostNumber;
  header.appKey = app.appKey();
  header.osType = sdk.osType;
  header.apiLevelText = sdk.apiLevelText;
  header.previousToken = previousToken;
  header.packageName = sdk.packageName;
  header.clientType = sdk.clientType;
  return header;
}

void storePayload(RiskApp& app, const ByteString& payload) {
  std::lock_guard<std::mutex> lock(app.tokenMutex);
  app.cachedPayload = payload;
}

bool cachedPayloadEmpty(RiskApp& app) {
  std::lock_guard<std::mutex> lock(app.tokenMutex);
  return app.cachedPayload.empty();
}

// True when the caller should ask the server; logs why a usable token is passed over.
bool refreshWanted(RiskApp& app, const StringMap& parameters, const std::string& state) {
  if (clearTokenRequested(parameters)) {
    LOGW("PRIVATE_CLEAR_TOKEN set to force refresh token from server");
    return true;
  }
  std::lock_guard<std::mutex> lock(app.tokenMutex);
  if (state == app.lastEventState) return false;
  LOGW("pre:%s after:%s", app.lastEventState.c_str(), state.c_str());
  return true;
}

void noteEventState(RiskApp& app, const std::string& state) {
  std::lock_guard<std::mutex> lock(app.tokenMutex);
  app.lastEventState = state;
}

TokenRecord localRecord(RiskApp& app, const StringMap& parameters) {
  ByteString payload;
  {
    std::lock_guard<std::mutex> lock(app.tokenMutex);
    payload = app.cachedPayload;
  }
  TokenRecord local;
  local.kind = TokenKind::Local;
  local.token = makeLocalToken(app, payload, *schemeFor(parameters, app.appKey()));
  return local;
}

void makeUrlSafe(std::string& text) {
  std::string safe;
  safe.reserve(text.size());
  for (char c : text) {
    if (c == '=') continue;
    safe += c == '+' ? '-' : c == '/' ? '_' : c;
  }
  text.swap(safe);
}

std::string fullUrl(RiskApp& app, const std::string& baseUrl, const ByteString& sign,
                    const CipherScheme& scheme) {
  RiskSdk& sdk = app.sdk();
  std::string url = baseUrl;
  url.append("?sign=").append(urlEncode(sign));
  url.append("&appKey=").append(urlEncode(app.appKey()));
  url.append("&app=").append(urlEncode(sdk.packageName));
  url.append("&version=").append(urlEncode(sdk.sdkVersion));
  if (scheme.algorithm == GuoMi) url.append("&alg=").append(urlEncode("gm"));
  return url;
}

// The outcome of one exchange with the server: a Server record, or None with the failure code.
TokenRecord requestOutcome(RiskApp& app, const ByteString& payload, const StringMap& parameters) {
  std::string baseUrl = tokenUrl(parameters, RISK_SERVER_BASE_URL);
  std::unique_ptr<CipherScheme> scheme = schemeFor(parameters, app.appKey());
  int64_t started = wallClockMillis();
  requestCode.store(0, std::memory_order_relaxed);

  ByteString response;
  int32_t code = exchange(app, baseUrl, payload, *scheme, response);
  LOGW("http cost %d ms", static_cast<int>(wallClockMillis() - started));

  TokenResponse reply;
  if (code != 0) {
    LOGW("Risk Server Response: fail %d for %s", code, baseUrl.c_str());
  } else if (response.empty()) {
    LOGW("the response from Risk Server is empty");
    code = kResponseEmpty;
  } else {
    reply = readTokenResponse(response);
    code = reply.code;
  }

  if (code != 0) {
    LOGW("fai to get token from server");
    requestCode.store(code, std::memory_order_relaxed);
    failureCode.store(code, std::memory_order_relaxed);
    return {};
  }
  int64_t receivedAt = wallClockMillis();
  if (!reply.installationId.empty()) app.sdk().setValue(kInstallationIdName, reply.installationId);
  // The token before its time, both in one write per store file: a write cut short leaves the
  // old pair, the new pair or the new token with the old time (which expires sooner), never the
  // old token with a fresh time. The store's single-write form is the Android SDK object's.
  std::string receivedText = std::to_string(receivedAt);
  if (auto* android = dynamic_cast<AndroidRiskSdk*>(&app.sdk())) {
    const std::string scope = app.appKey() + ":";
    android->store().putEntries(
        {{scope + kStoredTokenName, reply.token}, {scope + kStoredTokenTimeName, receivedText}});
  } else {
    app.setAppValue(kStoredTokenName, reply.token);
    app.setAppValue(kStoredTokenTimeName, receivedText);
  }
  TokenRecord received;
  received.kind = TokenKind::Server;
  received.token = std::move(reply.token);
  received.expiresAt = receivedAt + kTokenLifetimeMs;
  return received;
}

// Stores the outcome and ends the request. The flag is cleared and the waiters woken under the
// token lock: a waiter cannot miss the signal between its check and its wait, and once a caller
// holds the lock after the flag cleared, this thread no longer touches the app.
void publishOutcome(RiskApp& app, TokenRecord outcome) {
  std::lock_guard<std::mutex> lock(app.tokenMutex);
  app.currentToken = std::move(outcome);
  app.requestInFlight.store(false);
  app.tokenSignal.notify_all();
}

}  // namespace

int32_t lastFailureCode() { return failureCode.load(std::memory_order_relaxed); }
int32_t lastRequestCode() { return requestCode.load(std::memory_order_relaxed); }

bool isUsable(const TokenRecord& record) { return usableAt(record, wallClockMillis()); }

std::unique_ptr<CipherScheme> schemeFor(const StringMap& parameters, const std::string& appKey) {
  std::string algorithm = managerAlgorithm(parameters);
  if (algorithm == "gm") return makeCipherScheme(false, appKey);
  if (algorithm != "legacy" && !algorithm.empty()) {
    LOGW("the alg %s is not support, fall back to LEGACY", algorithm.c_str());
  }
  return makeCipherScheme(true, appKey);
}

ByteString buildPayload(RiskApp& app, const std::string& previousToken, const StringMap& parameters) {
  StringMap data;
  data["K451"] = std::to_string(wallClockMillis());
  app.sdk().collect(app, parameters, data);
  data["K452"] = std::to_string(wallClockMillis());
  return buildRequestEnvelope(data, headerFor(app, previousToken));
}

int32_t exchange(RiskApp& app, const std::string& baseUrl, const ByteString& payload,
                 const CipherScheme& scheme, ByteString& response) {
  ByteString sign = scheme.sign(payload);
  ByteString body = scheme.encrypt(packContainer(payload));
  std::unique_ptr<PostReply> reply = app.sdk().postRequest(fullUrl(app, baseUrl, sign, scheme), body);
  if (!reply) return kNoReply;
  ByteString plain = scheme.decrypt(reply->body);
  if (plain.empty()) return kReplyNotDeciphered;
  ByteString text = unpackContainer(plain);
  if (text.empty()) return kReplyNotUnpacked;
  response.swap(text);
  return 0;
}

std::string makeLocalToken(RiskApp& app, const ByteString& payload, const CipherScheme& scheme) {
  std::string text = base64Encode(scheme.encrypt(packContainer(payload)));
  text += '!';
  text += app.appKey();
  text += '!';
  text += scheme.sign(payload);
  text += '!';
  text += app.sdk().sdkVersion;
  text += '!';
  text += scheme.algorithm == GuoMi ? "gm" : "";
  text += '!';
  text += std::to_string(lastRequestCode());
  makeUrlSafe(text);
  return text;
}

void runNetworkRequest(RiskApp& app, const std::string& previousToken, ByteString payload,
                       const StringMap& parameters) {
  TokenRecord outcome;
  try {
    if (payload.empty()) {
      payload = buildPayload(app, previousToken, parameters);
      storePayload(app, payload);
    }
    outcome = requestOutcome(app, payload, parameters);
  } catch (...) {
    // Out of memory or a failing host call: end the request without a token.
    outcome = TokenRecord{};
  }
  publishOutcome(app, std::move(outcome));
}

TokenRecord obtainToken(RiskApp& app, const StringMap& parameters, bool cachedOnly) {
  TokenRecord memory = copyCurrent(app);
  TokenRecord stored = storedRecord(app);
  std::string state = eventState(app);
  bool payloadMissing = cachedPayloadEmpty(app);

  bool memoryNewer = memory.expiresAt > stored.expiresAt;
  bool memoryFromServer = memory.kind == TokenKind::Server || memory.kind == TokenKind::Stored;
  std::string previousToken = memoryNewer && memoryFromServer ? memory.token : stored.token;

  ByteString payload;
  if (payloadMissing) {
    payload = buildPayload(app, previousToken, parameters);
    storePayload(app, payload);
  }

  int64_t now = wallClockMillis();
  bool cachedUsable = usableAt(memory, now) || usableAt(stored, now);
  TokenRecord result;
  if (cachedOnly || (cachedUsable && !refreshWanted(app, parameters, state))) {
    result = std::move(memoryNewer ? memory : stored);
  } else {
    result = requestToken(app, previousToken, payload, parameters);
    noteEventState(app, state);
  }

  // Cached only never goes to the server: without a usable token it gets a Local one.
  bool serverToken = result.kind == TokenKind::Server || result.kind == TokenKind::Stored;
  if (!serverToken || (cachedOnly && !usableAt(result, now))) result = localRecord(app, parameters);
  return result;
}

std::string offlineToken(RiskApp& app, const StringMap& pairs) {
  StringMap data;
  app.sdk().collect(app, pairs, data);
  ByteString payload = buildRequestEnvelope(data, headerFor(app, std::string()));
  return makeLocalToken(app, payload, *schemeFor(pairs, app.appKey()));
}

}  // namespace risk
