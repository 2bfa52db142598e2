#include "core/token_flow.h"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

#include "common/wall_clock.h"
#include "container/container.h"
#include "core/options.h"
#include "core/request_throttle.h"
#include "core/risk_app.h"
#include "core/risk_sdk.h"
#include "core/stored_names.h"
#include "crypto/cipher_scheme.h"
#include "crypto/encoding.h"
#include "events/event_list.h"
#include "platform/log.h"
#include "wire/envelope.h"

namespace risk {

namespace {

std::atomic<int32_t> requestCode{0};
std::atomic<int32_t> failureCode{0};

TokenRecord storedRecord(RiskApp& app) {
  TokenRecord stored;
  stored.kind = TokenKind::Stored;
  // Read as the pair they were written as: never the token of one write with another's time.
  // Never destroyed: callers on other threads may still read it while the process exits.
  static const auto& kPairNames = *new std::vector<std::string>{kStoredTokenName, kStoredTokenTimeName};
  std::vector<std::string> pair = app.getAppValues(kPairNames);
  stored.token = std::move(pair[0]);
  int64_t receivedAt = std::atoll(pair[1].c_str());
  // A time so late that its expiry would overflow comes from a damaged store: expired.
  constexpr int64_t kLatestReceipt = std::numeric_limits<int64_t>::max() - kTokenLifetimeMs;
  if (receivedAt == 0 || receivedAt > kLatestReceipt) return stored;
  stored.expiresAt = receivedAt + kTokenLifetimeMs;
  return stored;
}

bool usableAt(const TokenRecord& record, int64_t nowMs) {
  return record.kind != TokenKind::Local && !record.token.empty() && nowMs < record.expiresAt;
}

// The later-expiring of the two records that qualify; null when neither does. An empty token
// never qualifies, whatever its time says.
TokenRecord* laterOf(TokenRecord& memory, bool memoryQualifies, TokenRecord& stored, bool storedQualifies) {
  if (memoryQualifies && (!storedQualifies || memory.expiresAt > stored.expiresAt)) return &memory;
  return storedQualifies ? &stored : nullptr;
}

// The token the server gave last, expired or not: what a request names as the previous one.
std::string previousTokenOf(TokenRecord& memory, TokenRecord& stored) {
  const bool memoryFromServer = memory.kind == TokenKind::Server || memory.kind == TokenKind::Stored;
  const TokenRecord* previous =
      laterOf(memory, memoryFromServer && !memory.token.empty(), stored, !stored.token.empty());
  return previous != nullptr ? previous->token : std::string();
}

// The generation first, then the count, the text last (`readStateText`): a change between the
// reads makes the next call ask again.
EventState eventState(RiskApp& app) {
  EventList* events = app.sdk().events();
  if (events == nullptr) return {};
  EventState state;
  state.generation = events->stateGeneration();
  state.additions = events->additions();
  state.textRead = false;
  return state;
}

void readStateText(RiskApp& app, EventState& state) {
  if (state.textRead) return;
  state.text = app.sdk().events()->stateText();
  state.textRead = true;
}

// For a state whose generation is not the noted one's: the count and the text decide. A state
// found equal lends its generation to the noted one.
bool eventContentDiffers(RiskApp& app, EventState& state, const EventState& previous) {
  readStateText(app, state);
  if (!state.sameContent(previous)) return true;
  app.tokenState().adoptEventGeneration(previous, state);
  return false;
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

// One turn of the token lock, and the stored pair's record: the one kept while the store's
// generation is unchanged, else read again. The generation is read before the pair, so that a
// write between the two only makes the next call read again.
TokenView viewOf(RiskApp& app, const EventState& state) {
  uint64_t generation = 0;
  const bool generationKnown = app.appValuesGeneration(generation);
  TokenState& tokens = app.tokenState();
  TokenView view = tokens.view(state, generationKnown ? &generation : nullptr);
  if (view.storedKept) return view;
  view.stored = storedRecord(app);
  if (generationKnown) tokens.keepStoredRecord(generation, view.stored);
  return view;
}

// True when the caller should ask the server; logs why a usable token is passed over.
bool refreshWanted(const StringMap& parameters, const EventState& state, const TokenView& view) {
  if (clearTokenRequested(parameters)) {
    LOGW("PRIVATE_CLEAR_TOKEN set to force refresh token from server");
    return true;
  }
  if (!view.eventStateChanged) return false;
  LOGW("pre:%s after:%s", view.previousEventState.text.c_str(), state.text.c_str());
  return true;
}

TokenRecord localRecord(RiskApp& app, const StringMap& parameters) {
  TokenRecord local;
  local.kind = TokenKind::Local;
  local.token = makeLocalToken(app, app.tokenState().payload(), *schemeFor(parameters, app.appKey()));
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

// A request that ends without a token: its code is the last failure's.
TokenRecord failedRequest(int32_t code) {
  LOGW("fai to get token from server");  // fixed text
  requestCode.store(code, std::memory_order_relaxed);
  failureCode.store(code, std::memory_order_relaxed);
  return {};
}

// The outcome of one exchange with the server: a Server record, or None with the failure code.
TokenRecord requestOutcome(RiskApp& app, const ByteString& payload, const StringMap& parameters) {
  std::string baseUrl = tokenUrl(parameters, RISK_SERVER_BASE_URL);
  std::unique_ptr<CipherScheme> scheme = schemeFor(parameters, app.appKey());
  int64_t started = wallClockMs();
  requestCode.store(0, std::memory_order_relaxed);

  ByteString response;
  int32_t code = exchange(app, baseUrl, payload, *scheme, response);
  LOGW("http cost %d ms", static_cast<int>(wallClockMs() - started));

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

  if (code != 0) return failedRequest(code);
  int64_t receivedAt = wallClockMs();
  if (!reply.installationId.empty()) app.sdk().setValue(kInstallationIdName, reply.installationId);
  // The token before its time, both in one write per store file: a write cut short leaves the
  // old pair, the new pair or the new token with the old time (which expires sooner), never the
  // old token with a fresh time.
  app.setAppValues({{kStoredTokenName, reply.token}, {kStoredTokenTimeName, std::to_string(receivedAt)}});
  TokenRecord received;
  received.kind = TokenKind::Server;
  received.token = std::move(reply.token);
  received.expiresAt = receivedAt + kTokenLifetimeMs;
  return received;
}

// False when the network thread could not be started; its start counts in the window either way.
bool startNetworkThread(RiskApp& app, const std::string& previousToken, const ByteString& payload,
                        const StringMap& parameters) {
  try {
    auto body = [&app, previous = previousToken, ownPayload = payload, ownParameters = parameters]() mutable {
      runNetworkRequest(app, previous, std::move(ownPayload), ownParameters);
    };
    app.tokenState().gate().noteStart();
    std::thread(std::move(body)).detach();
    return true;
  } catch (const std::system_error&) {
    LOGW("fail to create network thread");
  } catch (...) {
    // Copying the arguments ran out of memory: no request either.
  }
  return false;
}

// Starts the request when the gate admits it (or joins the one in flight) and returns the
// app's record after the bounded wait; at once when no request starts.
TokenRecord requestFromServer(RiskApp& app, const std::string& previousToken, const ByteString& payload,
                              const StringMap& parameters) {
  TokenState& tokens = app.tokenState();
  switch (tokens.gate().admit(tokens, parameters)) {
    case RequestGate::Admission::JoinRunning:
      break;
    case RequestGate::Admission::Refused:
      return RequestGate::giveUp(tokens);
    case RequestGate::Admission::Start:
      if (!startNetworkThread(app, previousToken, payload, parameters)) return RequestGate::giveUp(tokens);
      break;
  }
  return RequestGate::awaitOutcome(tokens, parameters);
}

}  // namespace

int32_t lastFailureCode() { return failureCode.load(std::memory_order_relaxed); }
int32_t lastRequestCode() { return requestCode.load(std::memory_order_relaxed); }

bool isUsable(const TokenRecord& record) { return usableAt(record, wallClockMs()); }

std::unique_ptr<CipherScheme> schemeFor(const StringMap& parameters, const std::string& appKey) {
  std::string algorithm = managerAlgorithm(parameters);
  if (algorithm == "gm") return makeCipherScheme(false, appKey);
  if (algorithm != "legacy" && !algorithm.empty()) {
    LOGW("the alg %s is not support, fall back to LEGACY", algorithm.c_str());  // fixed text
  }
  return makeCipherScheme(true, appKey);
}

ByteString buildPayload(RiskApp& app, const std::string& previousToken, const StringMap& parameters) {
  StringMap data;
  data["K451"] = std::to_string(wallClockMs());
  const CollectReport report = app.sdk().collect(app, parameters, data);
  if (report.lacksWhatEveryPayloadCarries(data.count(kInstallationIdKey) != 0)) {
    LOGW("collect incomplete: %d of %d actions could not start, no request", report.notStarted,
         report.notStarted + report.ran);
    return {};
  }
  data["K452"] = std::to_string(wallClockMs());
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
      app.tokenState().setPayload(payload);
    }
    // Nothing to send: the request fails as one without a reply does, and the host tries later.
    outcome = payload.empty() ? failedRequest(kNoReply) : requestOutcome(app, payload, parameters);
  } catch (...) {
    // Out of memory or a failing host call: end the request without a token.
    outcome = TokenRecord{};
  }
  app.tokenState().publish(std::move(outcome));
}

TokenRecord obtainToken(RiskApp& app, const StringMap& parameters, bool cachedOnly) {
  TokenState& tokens = app.tokenState();
  EventState state = eventState(app);
  TokenView view = viewOf(app, state);
  if (view.eventStateChanged) view.eventStateChanged = eventContentDiffers(app, state, view.previousEventState);
  TokenRecord& memory = view.current;
  TokenRecord& stored = view.stored;

  std::string previousToken = previousTokenOf(memory, stored);

  ByteString payload;
  if (view.payloadMissing) {
    payload = buildPayload(app, previousToken, parameters);
    tokens.setPayload(payload);
    // Building took a while: a request of another caller may have noted the state since.
    view.eventStateChanged = tokens.eventStateDiffers(state, view.previousEventState) &&
                             eventContentDiffers(app, state, view.previousEventState);
  }

  int64_t now = wallClockMs();
  TokenRecord* cached = laterOf(memory, usableAt(memory, now), stored, usableAt(stored, now));
  TokenRecord result;
  if (cachedOnly || (cached != nullptr && !refreshWanted(parameters, state, view))) {
    if (cached != nullptr) result = std::move(*cached);
  } else {
    // Read before the request starts, so that it follows every change the note holds.
    readStateText(app, state);
    result = requestFromServer(app, previousToken, payload, parameters);
    tokens.noteEventState(state);
  }

  // Cached only never goes to the server: without a usable token it gets a Local one.
  bool serverToken = (result.kind == TokenKind::Server || result.kind == TokenKind::Stored) && !result.token.empty();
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
