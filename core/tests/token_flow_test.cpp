// The token flow against a scripted server: caching, stored tokens, failures, Local tokens.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/tests/token_test_fakes.h"
#include "core/stored_names.h"
#include "core/token_flow.h"
#include "crypto/encoding.h"
#include "events/android_event_list.h"
#include "events/event_list.h"

namespace risk {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using namespace risk::tokentest;

// Splits at each '!' and keeps empty fields, so n separators give n + 1 fields: "a!!b" becomes
// "a", "" and "b". A Local token has six fields, and the fifth is empty under the legacy scheme.
std::vector<std::string> splitFields(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t bang; (bang = text.find('!', start)) != std::string::npos; start = bang + 1) {
    fields.push_back(text.substr(start, bang - start));
  }
  fields.push_back(text.substr(start));
  return fields;
}

// Undoes the URL-safe form of the Base64 field.
ByteString decodeUrlSafe(std::string text) {
  // The padding that the URL-safe form drops is put back afterwards, until the length is a
  // multiple of four: 6 characters get two '=' signs, 7 get one.
  for (char& c : text) c = c == '-' ? '+' : c == '_' ? '/' : c;
  while (text.size() % 4 != 0) text += '=';
  return base64Decode(text);
}

// A token stored by an earlier process a second ago: usable.
void storeUsableToken(FakeApp& app) {
  app.setAppValue(kStoredTokenName, "stored-token");
  app.setAppValue(kStoredTokenTimeName, std::to_string(wallClockMs() - 1000));
}

// The app and the SDK are new for each test, so stored tokens, posted requests and the token state
// do not carry over. Until a test calls respondWith, the fake server gives no reply.
class TokenFlowTest : public ::testing::Test {
 protected:
  LogRecorder logs;
  FakeSdk sdk;
  FakeApp app{"app-key-1", &sdk};
  // Without KEY_MANAGER_ALGORITHM the flow uses the legacy scheme, so replies must come from a
  // server scripted with legacy set to true.
  StringMap legacy{{"KEY_URL", "http://127.0.0.1:9"}};
  StringMap guoMi{{"KEY_URL", "http://127.0.0.1:9"}, {"KEY_MANAGER_ALGORITHM", "gm"}};
};

TEST_F(TokenFlowTest, ServerTokenIsStoredAndServedFromTheCache) {
  sdk.respondWith(issuingServer(true, app.appKey()));
  // The two clock readings bracket the moment the token arrives, which the test cannot know
  // exactly; the expiry must lie one lifetime after some time between them.
  int64_t before = wallClockMs();
  TokenRecord first = obtainToken(app, legacy, false);
  int64_t after = wallClockMs();

  EXPECT_EQ(first.kind, TokenKind::Server);
  EXPECT_EQ(first.token, "token-1");
  EXPECT_GE(first.expiresAt, before + kTokenLifetimeMs);
  EXPECT_LE(first.expiresAt, after + kTokenLifetimeMs);
  EXPECT_EQ(app.getAppValue(kStoredTokenName), "token-1");
  int64_t storedTime = std::stoll(app.getAppValue(kStoredTokenTimeName));
  // The store holds the time of receipt, not the expiry. Whoever reads it back has to add the
  // lifetime, and both ways must give the same result.
  EXPECT_EQ(storedTime + kTokenLifetimeMs, first.expiresAt);

  TokenRecord second = obtainToken(app, legacy, false);
  EXPECT_EQ(second.token, "token-1");
  EXPECT_EQ(sdk.postCount(), 1u);
  EXPECT_TRUE(logs.containsPrefix("http cost "));
}

TEST_F(TokenFlowTest, ClearTokenForcesARequestDespiteAUsableToken) {
  sdk.respondWith(issuingServer(true, app.appKey()));
  obtainToken(app, legacy, false);
  // The flag is recognised as "clear" or as "true", whatever its case and with spaces around it.
  for (const char* value : {"clear", " TRUE "}) {
    StringMap parameters = legacy;
    parameters["PRIVATE_CLEAR_TOKEN"] = value;
    obtainToken(app, parameters, false);
  }
  EXPECT_EQ(sdk.postCount(), 3u);
  EXPECT_EQ(logs.count("PRIVATE_CLEAR_TOKEN set to force refresh token from server"), 2);
  // The first call and the two forced ones received token-1 to token-3. Without the flag the
  // newest one is served from the cache.
  EXPECT_EQ(obtainToken(app, legacy, false).token, "token-3");
}

TEST_F(TokenFlowTest, StoredTokenOfAnEarlierProcessIsServedCachedOnly) {
  storeUsableToken(app);
  StringMap parameters = legacy;
  parameters["PRIVATE_CLEAR_TOKEN"] = "true";

  TokenRecord record = obtainToken(app, parameters, true);
  EXPECT_EQ(record.kind, TokenKind::Stored);
  EXPECT_EQ(record.token, "stored-token");
  EXPECT_EQ(sdk.postCount(), 0u);
}

TEST_F(TokenFlowTest, CachedOnlyWithoutAUsableTokenGivesALocalTokenWithoutAsking) {
  struct Case {
    const char* name;
    std::string token;
    // A negative age means that no time of receipt is stored. The expired row is one lifetime plus
    // 1 ms old, so it is just past its expiry.
    int64_t receivedAgoMs;
  } cases[] = {
      {"nothing stored", "", 0},
      {"expired", "old-token", kTokenLifetimeMs + 1},
      {"token without time", "no-time", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeApp fresh("cached-only", &sdk);
    fresh.setAppValue(kStoredTokenName, c.token);
    // Of the three rows only "expired" gets a time: the first has no token and the last has a
    // negative age.
    if (c.receivedAgoMs >= 0 && !c.token.empty()) {
      fresh.setAppValue(kStoredTokenTimeName, std::to_string(wallClockMs() - c.receivedAgoMs));
    }
    TokenRecord record = obtainToken(fresh, legacy, true);
    EXPECT_EQ(record.kind, TokenKind::Local);
    EXPECT_EQ(splitFields(record.token).size(), 6u);
  }
  EXPECT_EQ(sdk.postCount(), 0u);
}

// A stored token that is empty while its time is kept (the host removed the token, or the copy
// that won the vote holds an empty one) is no token: the one in memory is served, and a request
// names the memory's token as the previous one.
TEST_F(TokenFlowTest, AnEmptyStoredTokenIsNeverReturnedNorSentWhateverItsTime) {
  struct Case {
    const char* name;
    int64_t storedTimeAfterReceiptMs;
    bool clearToken;
  } cases[] = {
      {"the receipt's own time", 0, false},
      {"a later time", 60000, false},
      {"a later time, asking the server", 60000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSdk server;
    FakeApp tokenApp("empty-stored", &server);
    server.respondWith(issuingServer(true, tokenApp.appKey()));
    ASSERT_EQ(obtainToken(tokenApp, legacy, false).token, "token-1");
    const int64_t receivedAt = std::stoll(tokenApp.getAppValue(kStoredTokenTimeName));
    tokenApp.setAppValue(kStoredTokenName, "");
    tokenApp.setAppValue(kStoredTokenTimeName, std::to_string(receivedAt + c.storedTimeAfterReceiptMs));

    StringMap parameters = legacy;
    if (c.clearToken) parameters["PRIVATE_CLEAR_TOKEN"] = "true";
    const TokenRecord record = obtainToken(tokenApp, parameters, false);
    EXPECT_EQ(record.token, c.clearToken ? "token-2" : "token-1");
    EXPECT_EQ(record.kind, TokenKind::Server);
    EXPECT_EQ(obtainToken(tokenApp, legacy, true).token, record.token);
    ASSERT_EQ(server.postCount(), c.clearToken ? 2u : 1u);
    if (c.clearToken) {
      auto scheme = makeCipherScheme(true, tokenApp.appKey());
      EXPECT_THAT(unpackContainer(scheme->decrypt(server.posted()[1].body)), HasSubstr("token-1"));
    }
  }
}

// A KEY_URL without a path gets "/udid/m1" appended, one with a path is used as it stands, and an
// empty one falls back to the built-in base URL.
TEST_F(TokenFlowTest, UrlAndQueryFollowKeyUrlAndTheScheme) {
  struct Case {
    const char* keyUrl;
    const char* algorithm;
    std::string expectedBase;
    bool gmMark;
  } cases[] = {
      {"http://127.0.0.1:9", "legacy", "http://127.0.0.1:9/udid/m1", false},
      {"http://127.0.0.1:9/custom/path", "gm", "http://127.0.0.1:9/custom/path", true},
      {"", "", std::string(RISK_SERVER_BASE_URL) + "/udid/m1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyUrl);
    // Each row has its own server without a responder. The request fails, but it is recorded
    // before the answer, and only the request is examined here.
    FakeSdk server;
    FakeApp spaced("key with+plus", &server);
    StringMap parameters{{"KEY_URL", c.keyUrl}, {"KEY_MANAGER_ALGORITHM", c.algorithm},
                         {"PRIVATE_CLEAR_TOKEN", "true"}};
    obtainToken(spaced, parameters, false);
    ASSERT_EQ(server.postCount(), 1u);
    PostedRequest request = server.posted()[0];
    auto scheme = schemeFor(parameters, spaced.appKey());
    // The signature covers the plain payload, not the body as sent, so the body is decrypted and
    // unpacked before the expected value is computed.
    std::string sign = scheme->sign(unpackContainer(scheme->decrypt(request.body)));
    // Query encoding turns the space of the key into '+' and its '+' into %2B; unescaped, the two
    // could not be told apart.
    std::string query = "?sign=" + sign + "&appKey=key+with%2Bplus&app=com.example.host&version=v7_6_3r_6b0034a9";
    if (c.gmMark) query += "&alg=gm";
    EXPECT_EQ(request.url, c.expectedBase + query);
  }
}

// The rows follow the reply through its stages: no reply, no body, no container, no message, and
// then a readable message whose status, type or payload is refused. The nine requests of this one
// app stay below the limit of 16 starts per minute, so each row reaches the server.
TEST_F(TokenFlowTest, EveryFailureEndsInItsCodeAndALocalToken) {
  auto scheme = makeCipherScheme(true, app.appKey());
  auto body = [](ByteString bytes) {
    auto reply = std::make_unique<PostReply>();
    reply->status = 200;
    reply->body = std::move(bytes);
    return reply;
  };
  // Half of this container is enciphered correctly in the truncated row, so decryption works and
  // unpacking is the step that fails.
  std::string archive = packContainer("not a message");
  struct Case {
    const char* name;
    Responder responder;
    int32_t code;
  } cases[] = {
      {"no reply", [](const PostedRequest&) { return nullptr; }, -1001},
      {"empty body", [&](const PostedRequest&) { return body(""); }, -1002},
      {"not a container", [&](const PostedRequest&) { return body(scheme->encrypt("plain text")); }, -1003},
      {"truncated container",
       [&](const PostedRequest&) { return body(scheme->encrypt(archive.substr(0, archive.size() / 2))); }, -1003},
      {"not a message", [&](const PostedRequest&) { return enciphered(*scheme, "\xff\xff\xff"); }, -1005},
      {"status -10006",
       [&](const PostedRequest&) { return enciphered(*scheme, responseEnvelope(1002, tokenReply("t"), -10006)); },
       -1008},
      {"status -10001",
       [&](const PostedRequest&) { return enciphered(*scheme, responseEnvelope(1002, tokenReply("t"), -10001)); },
       -1006},
      {"type 1001",
       [&](const PostedRequest&) { return enciphered(*scheme, responseEnvelope(1001, tokenReply("t"), 0)); },
       -1006},
      {"empty payload", [&](const PostedRequest&) { return enciphered(*scheme, responseEnvelope(1002, "", 0)); },
       -1006},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log expectations are counts per row, so the messages of the row before must go first.
    LogRecorder::clear();
    sdk.respondWith(c.responder);
    TokenRecord record = obtainToken(app, legacy, false);
    EXPECT_EQ(record.kind, TokenKind::Local);
    // The two '!' enclose the algorithm field, which is empty for the legacy scheme; the failure
    // code is the last field.
    EXPECT_THAT(record.token, EndsWith("!!" + std::to_string(c.code)));
    EXPECT_EQ(lastFailureCode(), c.code);
    EXPECT_EQ(lastRequestCode(), c.code);
    EXPECT_EQ(LogRecorder::count("fai to get token from server"), 1);
    // Codes -1001 to -1003 arise before a message has been unpacked, and they are logged with the
    // URL. Later failures such as -1005 do not write that line.
    bool exchangeFailure = c.code >= -1003;
    EXPECT_EQ(LogRecorder::count("Risk Server Response: fail " + std::to_string(c.code) +
                                 " for http://127.0.0.1:9/udid/m1"),
              exchangeFailure ? 1 : 0);
  }
}

// A process near its thread limit: actions whose threads could not start left out the
// installation identifier or most of the data. Such a payload is neither sent nor kept.
TEST(TokenIncompleteCollect, NoExchangeAndNothingCachedWithoutWhatEveryPayloadCarries) {
  struct Case {
    const char* name;
    int ran;
    int notStarted;
    bool installationId;
    bool sent;
  } cases[] = {
      {"no action started", 0, 41, false, false},
      {"the identifier's action did not start", 40, 1, false, false},
      {"most actions did not start", 20, 21, true, false},
      {"one other action did not start", 40, 1, true, true},
      {"half did not start", 20, 20, true, true},
      {"the identifier's action skipped, every other one ran", 40, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogRecorder logs;
    FakeSdk sdk;
    FakeApp app("app-key-1", &sdk);
    sdk.respondWith(issuingServer(true, app.appKey()));
    sdk.collectReport = {c.ran, c.notStarted};
    if (c.installationId) sdk.collectedExtra[kInstallationIdKey] = "3c1e0a5c-e62c-430f-80af-cc86821d7618";
    const StringMap parameters{{"KEY_URL", "http://127.0.0.1:9"}};

    TokenRecord record = obtainToken(app, parameters, false);
    EXPECT_EQ(sdk.postCount(), c.sent ? 1u : 0u);
    if (c.sent) {
      EXPECT_EQ(record.kind, TokenKind::Server);
      continue;
    }
    EXPECT_EQ(record.kind, TokenKind::Local);
    EXPECT_THAT(record.token, EndsWith("!!-1001"));
    EXPECT_EQ(lastFailureCode(), kNoReply);
    EXPECT_EQ(app.getAppValue(kStoredTokenName), "");
    EXPECT_FALSE(app.tokenState().hasPayload());
    EXPECT_GE(LogRecorder::count("collect incomplete: " + std::to_string(c.notStarted) + " of " +
                                 std::to_string(c.ran + c.notStarted) + " actions could not start, no request"),
              1);

    // Once threads start again, the next call collects afresh and asks the server.
    sdk.collectReport = {c.ran + c.notStarted, 0};
    sdk.collectedExtra[kInstallationIdKey] = "3c1e0a5c-e62c-430f-80af-cc86821d7618";
    EXPECT_EQ(obtainToken(app, parameters, false).kind, TokenKind::Server);
    EXPECT_EQ(sdk.postCount(), 1u);
  }
}

TEST_F(TokenFlowTest, FailedRequestOverridesAUsableStoredToken) {
  app.setAppValue(kStoredTokenName, "stored-token");
  app.setAppValue(kStoredTokenTimeName, std::to_string(wallClockMs()));
  StringMap parameters = guoMi;
  // The stored token is fresh and would otherwise be usable. The forced request gets no reply, and
  // the caller receives a Local token with code -1001 instead of the stored one.
  parameters["PRIVATE_CLEAR_TOKEN"] = "true";
  TokenRecord record = obtainToken(app, parameters, false);
  EXPECT_EQ(record.kind, TokenKind::Local);
  EXPECT_THAT(record.token, EndsWith("!gm!-1001"));
}

// A time whose expiry would overflow comes from a damaged store: the token counts as expired,
// so it is not served for ever. The latest time that still fits expires at the top of the range.
TEST_F(TokenFlowTest, StoredTimeTooLateToExpireCountsAsExpired) {
  app.setAppValue(kStoredTokenName, "far-future");
  // The lifetime is 86400000 ms. The last row plus the lifetime is exactly 9223372036854775807,
  // the largest int64_t; the row above it is 1 ms later and would overflow. The 20-digit value
  // does not fit the type at all.
  struct Case {
    const char* receivedAt;
    TokenKind kind;
  } cases[] = {
      {"9223372036854775807", TokenKind::Local},
      {"99999999999999999999", TokenKind::Local},
      {"9223372036768375808", TokenKind::Local},
      {"9223372036768375807", TokenKind::Stored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.receivedAt);
    app.setAppValue(kStoredTokenTimeName, c.receivedAt);
    TokenRecord record = obtainToken(app, legacy, true);
    EXPECT_EQ(record.kind, c.kind);
    if (c.kind == TokenKind::Stored) {
      EXPECT_EQ(record.expiresAt, std::numeric_limits<int64_t>::max());
    }
  }
  EXPECT_EQ(sdk.postCount(), 0u);
}

TEST_F(TokenFlowTest, ExceptionOnTheNetworkThreadEndsTheRequestWithoutAToken) {
  sdk.respondWith([](const PostedRequest&) -> std::unique_ptr<PostReply> { throw std::runtime_error("host"); });
  TokenRecord failed = obtainToken(app, legacy, false);
  EXPECT_EQ(failed.kind, TokenKind::Local);
  // If the flag stayed set after the exception, later callers would wait for a request that no
  // longer exists. The second exchange shows that a new one can start.
  EXPECT_FALSE(app.tokenState().requestInFlight());

  sdk.respondWith(issuingServer(true, app.appKey()));
  EXPECT_EQ(obtainToken(app, legacy, false).token, "token-1");
}

TEST_F(TokenFlowTest, ServerInstallationIdReplacesTheStoredOneOnlyWhenNotEmpty) {
  sdk.setValue(kInstallationIdName, "device-made");
  auto scheme = makeCipherScheme(true, app.appKey());
  StringMap parameters = legacy;
  parameters["PRIVATE_CLEAR_TOKEN"] = "true";
  // The rows share one store and depend on their order: the third sends an empty id and must keep
  // what the second one stored.
  struct Case {
    std::string sent;
    std::string expected;
  } cases[] = {{"", "device-made"}, {"from-server", "from-server"}, {"", "from-server"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    sdk.respondWith([&](const PostedRequest&) {
      // The id is passed by pointer even when it is empty, so the reply contains the field with
      // length zero instead of leaving it out.
      return enciphered(*scheme, responseEnvelope(1002, tokenReply("t", &c.sent), 0));
    });
    EXPECT_EQ(obtainToken(app, parameters, false).kind, TokenKind::Server);
    EXPECT_EQ(sdk.getValue(kInstallationIdName), c.expected);
  }
}

TEST_F(TokenFlowTest, LocalTokenCarriesThePayloadInUrlSafeForm) {
  for (bool legacyScheme : {true, false}) {
    SCOPED_TRACE(legacyScheme ? "legacy" : "gm");
    // Key characters that Base64 and the URL-safe rewrite touch.
    FakeApp odd("k+/=y", &sdk);
    // The fake collect copies "channel" into the payload as "user_channel", which is looked for
    // below, and leaves out names starting with KEY_.
    StringMap pairs{{"KEY_MANAGER_ALGORITHM", legacyScheme ? "legacy" : "gm"}, {"channel", "x"}};
    std::string token = offlineToken(odd, pairs);
    EXPECT_EQ(token.find_first_of("+/="), std::string::npos);
    std::vector<std::string> fields = splitFields(token);
    // Stops the test here if the count is wrong, since the fields are indexed up to 5 below.
    ASSERT_EQ(fields.size(), 6u);
    // The key goes through the same rewrite as the payload: '+' becomes '-', '/' becomes '_' and
    // '=' is dropped.
    EXPECT_EQ(fields[1], "k-_y");
    EXPECT_EQ(fields[3], "v7_6_3r_6b0034a9");
    EXPECT_EQ(fields[4], legacyScheme ? "" : "gm");
    EXPECT_EQ(fields[5], std::to_string(lastRequestCode()));

    auto scheme = makeCipherScheme(legacyScheme, odd.appKey());
    // Undoes the token's steps in reverse: URL-safe form, Base64, cipher, container. The signature
    // is then checked against the plain payload.
    ByteString payload = unpackContainer(scheme->decrypt(decodeUrlSafe(fields[0])));
    ASSERT_FALSE(payload.empty());
    EXPECT_EQ(fields[2], scheme->sign(payload));
    EXPECT_THAT(payload, HasSubstr("user_channel"));
    EXPECT_THAT(payload, ::testing::Not(HasSubstr("K451")));
  }
}

// Building an offline token must leave the app's state alone: the cached payload, the current
// server token and the number of requests are the same afterwards.
TEST_F(TokenFlowTest, OfflineTokenIgnoresAUsableServerTokenAndTheCachedPayload) {
  sdk.respondWith(issuingServer(true, app.appKey()));
  obtainToken(app, legacy, false);
  std::string cachedBefore = app.tokenState().payload();
  std::string token = offlineToken(app, legacy);
  EXPECT_EQ(splitFields(token).size(), 6u);
  EXPECT_EQ(app.tokenState().payload(), cachedBefore);
  EXPECT_EQ(sdk.postCount(), 1u);
  EXPECT_EQ(app.tokenState().current().token, "token-1");
}

TEST_F(TokenFlowTest, SchemeChoiceWarnsOnlyForUnknownNames) {
  struct Case {
    const char* value;
    int32_t algorithm;
    bool warns;
  } cases[] = {{"gm", GuoMi, false}, {"legacy", Legacy, false}, {"", Legacy, false},
               {"GM", Legacy, true}, {"aes", Legacy, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    LogRecorder::clear();
    auto scheme = schemeFor({{"KEY_MANAGER_ALGORITHM", c.value}}, "k");
    EXPECT_EQ(scheme->algorithm, c.algorithm);
    std::string warning = std::string("the alg ") + c.value + " is not support, fall back to LEGACY";
    EXPECT_EQ(LogRecorder::count(warning), c.warns ? 1 : 0);
  }
}

// An SDK object with an event list of its own, so that the event state can change.
class EventfulSdk : public FakeSdk {
 public:
  // A virtual call made from this constructor reaches the createEventList below; made from the
  // FakeSdk constructor it would not.
  EventfulSdk() { setUp(); }
  std::unique_ptr<EventList> createEventList() override { return std::make_unique<EventList>(this); }
};

TEST(TokenEventState, UsableStoredTokenIsRefreshedFirstAndAfterEachNewEvent) {
  LogRecorder logs;
  EventfulSdk sdk;
  FakeApp app("eventful", &sdk);
  sdk.respondWith(issuingServer(true, app.appKey()));
  storeUsableToken(app);
  StringMap parameters{{"KEY_URL", "http://127.0.0.1:9"}};

  EXPECT_EQ(obtainToken(app, parameters, false).token, "token-1");
  EXPECT_EQ(logs.count("pre: after:0"), 1);
  ASSERT_EQ(sdk.postCount(), 1u);
  auto scheme = makeCipherScheme(true, app.appKey());
  EXPECT_THAT(unpackContainer(scheme->decrypt(sdk.posted()[0].body)), HasSubstr("stored-token"));

  EXPECT_EQ(obtainToken(app, parameters, false).token, "token-1");
  EXPECT_EQ(sdk.postCount(), 1u);

  sdk.events()->addEvent(7, 1, "found");
  EXPECT_EQ(obtainToken(app, parameters, false).token, "token-2");
  EXPECT_EQ(logs.count("pre:0 after:1"), 1);
  EXPECT_EQ(sdk.postCount(), 2u);
  EXPECT_THAT(unpackContainer(scheme->decrypt(sdk.posted()[1].body)), HasSubstr("token-1"));
}

// Once the ring holds 100 events the count stays 100: a new event must still change the state.
TEST(TokenEventState, ANewEventPastAFullRingStillAsksTheServer) {
  LogRecorder logs;
  EventfulSdk sdk;
  FakeApp app("full-ring", &sdk);
  sdk.respondWith(issuingServer(true, app.appKey()));
  StringMap parameters{{"KEY_URL", "http://127.0.0.1:9"}};
  for (uint32_t i = 0; i < EventList::kCapacity; ++i) sdk.events()->addEvent(2, i, "");
  EXPECT_EQ(obtainToken(app, parameters, false).token, "token-1");
  EXPECT_EQ(obtainToken(app, parameters, false).token, "token-1");

  sdk.events()->addEvent(2, 200, "the 101st");
  EXPECT_EQ(sdk.events()->stateText(), "100");
  EXPECT_EQ(obtainToken(app, parameters, false).token, "token-2");
  EXPECT_EQ(logs.count("pre:100 after:100"), 1);
  EXPECT_EQ(obtainToken(app, parameters, false).token, "token-2");
  EXPECT_EQ(sdk.postCount(), 2u);
}

// The shipped list, whose merged host events change the state text without an addition; it
// counts the times the text is built.
class HostTextList : public AndroidEventList {
 public:
  using AndroidEventList::AndroidEventList;
  std::string stateText() override {
    ++textBuilds;
    return AndroidEventList::stateText();
  }
  std::atomic<int> textBuilds{0};
};

class HostTextSdk : public FakeSdk {
 public:
  HostTextSdk() { setUp(); }
  std::unique_ptr<EventList> createEventList() override { return std::make_unique<HostTextList>(this); }
  HostTextList& list() { return static_cast<HostTextList&>(*events()); }
};

// With a usable token only a change of the event state asks the server: the calls that ask, and
// what they log, are those of a comparison of the texts and additions on every call. A call that
// finds the list's generation unchanged builds no text.
TEST(TokenEventState, HostTextChangesAskAndACachedCallBuildsNoText) {
  LogRecorder logs;
  HostTextSdk sdk;
  FakeApp app("host-text", &sdk);
  sdk.respondWith(issuingServer(true, app.appKey()));
  storeUsableToken(app);
  StringMap parameters{{"KEY_URL", "http://127.0.0.1:9"}};
  struct Call {
    const char* name;
    std::function<void(EventList&)> before;
    const char* logged;  // null: no request
    bool textBuilt;
  };
  auto nothing = [](EventList&) {};
  const Call calls[] = {
      {"the first call of the process", nothing, "pre: after:0", true},
      {"nothing changed", nothing, nullptr, false},
      {"a host text", [](EventList& l) { l.addEvent(1000, 3, "abc"); }, "pre:0 after:1abc", true},
      {"the same host text again", [](EventList& l) { l.addEvent(1000, 3, "abc"); }, nullptr, false},
      {"another host text merged, nothing added", [](EventList& l) { l.addEvent(1000, 3, "def"); },
       "pre:1abc after:1def", true},
      {"a host text and back to the noted one",
       [](EventList& l) {
         l.addEvent(1000, 3, "x");
         l.addEvent(1000, 3, "def");
       },
       nullptr, true},
      {"nothing changed since the text was found equal", nothing, nullptr, false},
      {"another event", [](EventList& l) { l.addEvent(5, 37, "found"); }, "pre:1def after:2def", true},
      {"its repeat, merged", [](EventList& l) { l.addEvent(5, 37, "found"); }, nullptr, false},
      {"a null host text merged", [](EventList& l) { l.addEvent(1000, 3, nullptr); }, "pre:2def after:2", true},
  };
  size_t posts = 0;
  for (const Call& call : calls) {
    SCOPED_TRACE(call.name);
    call.before(*sdk.events());
    const int buildsBefore = sdk.list().textBuilds.load();
    const std::string token = obtainToken(app, parameters, false).token;
    if (call.logged != nullptr) {
      ++posts;
      EXPECT_EQ(logs.count(call.logged), 1);
    }
    EXPECT_EQ(sdk.postCount(), posts);
    EXPECT_EQ(token, "token-" + std::to_string(posts));
    EXPECT_EQ(sdk.list().textBuilds.load() != buildsBefore, call.textBuilt);
  }
  EXPECT_EQ(logs.countStartingWith("pre:"), static_cast<int>(posts));
}

// Local is the one kind in the table that rules a token out; even None passes when the token is
// not empty and has not expired. The 60000 ms margin keeps the usable rows valid while the test
// runs.
TEST(TokenUsable, KindTokenAndExpiryDecide) {
  int64_t now = wallClockMs();
  struct Case {
    TokenKind kind;
    const char* token;
    int64_t expiresAt;
    bool usable;
  } cases[] = {
      {TokenKind::Server, "t", now + 60000, true},  {TokenKind::Stored, "t", now + 60000, true},
      {TokenKind::Local, "t", now + 60000, false},  {TokenKind::Server, "", now + 60000, false},
      {TokenKind::Server, "t", now - 1, false},     {TokenKind::None, "t", now + 60000, true},
  };
  for (const Case& c : cases) {
    TokenRecord record{c.kind, c.token, c.expiresAt};
    EXPECT_EQ(isUsable(record), c.usable) << static_cast<int>(c.kind) << " " << c.token;
  }
}

}  // namespace
}  // namespace risk
