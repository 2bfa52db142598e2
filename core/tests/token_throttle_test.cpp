// One request per app at a time, 16 starts per minute, and the bounded wait of the callers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "testing/child_without_threads.h"
#include "core/request_throttle.h"
#include "core/tests/token_test_fakes.h"
#include "common/wall_clock.h"
#include "core/token_flow.h"

namespace risk {
namespace {

using namespace risk::tokentest;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

const StringMap kParameters{{"KEY_URL", "http://127.0.0.1:9"}};

// Takes the map by value, so the shared kParameters stays unchanged.
StringMap with(StringMap parameters, const std::string& key, const std::string& value) {
  parameters[key] = value;
  return parameters;
}

int64_t elapsedMs(steady_clock::time_point since) {
  // Measured on the steady clock, which ShiftedClock does not move.
  return std::chrono::duration_cast<milliseconds>(steady_clock::now() - since).count();
}

// Waits (bounded) until the app's request has ended, so that a test leaves no thread behind.
void awaitIdle(RiskApp& app) {
  // At most 400 pauses of 25 ms, about 10 s, which is longer than the 6 s of the slowest server
  // here.
  for (int i = 0; i < 400 && app.tokenState().requestInFlight(); ++i) std::this_thread::sleep_for(milliseconds(25));
  ASSERT_FALSE(app.tokenState().requestInFlight());  // the network thread has let go of the app
}

// The ring holds start times in microseconds. An entry counts while it is less than 60000000 old,
// so exactly 60 s is already out. Zero marks an unused slot, and a time ahead of the clock still
// counts.
TEST(RequestRing, CountsStartsOfTheLastMinuteOnly) {
  const int64_t now = 1700000000000000;
  struct Case {
    const char* name;
    int64_t entry;
    int counted;
  } cases[] = {
      {"never written", 0, 0},
      {"just now", now, 1},
      {"59.999999 s ago", now - 59999999, 1},
      {"exactly 60 s ago", now - 60000000, 0},
      {"61 s ago", now - 61000000, 0},
      {"ahead of the clock", now + 5000000, 1},
  };
  for (const Case& c : cases) {
    int64_t ring[60] = {};
    // The slot is arbitrary, because counting depends on the entry's time and not on its position.
    ring[17] = c.entry;
    EXPECT_EQ(countRecentRequests(ring, 60, now), c.counted) << c.name;
  }
  int64_t full[60];
  // With all slots recent the count is 60; it does not stop at the request limit.
  for (int64_t& entry : full) entry = now - 1000;
  EXPECT_EQ(countRecentRequests(full, 60, now), 60);
}

class ThrottleTest : public ::testing::Test {
 protected:
  LogRecorder logs;
  ShiftedClock clock;
  FakeSdk sdk;
};

TEST_F(ThrottleTest, SeventeenthStartInAMinuteIsBlockedUnlessClearTokenIsSet) {
  FakeApp app("limited", &sdk);  // the host gives no reply: every call asks again
  // The sixteenth call finds 15 earlier starts, which is not above 15, and goes through. The next
  // one finds 16 and is refused.
  for (int i = 0; i < 16; ++i) obtainToken(app, kParameters, false);
  ASSERT_EQ(sdk.postCount(), 16u);
  EXPECT_FALSE(logs.containsPrefix("qpm("));

  auto started = steady_clock::now();
  TokenRecord blocked = obtainToken(app, kParameters, false);
  // A refused caller must return at once and not sit out the default wait of 5 s.
  EXPECT_LT(elapsedMs(started), 1000);
  EXPECT_EQ(blocked.kind, TokenKind::Local);
  EXPECT_EQ(sdk.postCount(), 16u);
  EXPECT_EQ(logs.count("qpm(16) > 15, blocking"), 1);
  EXPECT_EQ(logs.count("fail to create network thread, notify other waiting threads"), 1);
  EXPECT_FALSE(app.tokenState().requestInFlight());

  // The clear flag lifts the limit for this call, but the count of 16 is still logged.
  obtainToken(app, with(kParameters, "PRIVATE_CLEAR_TOKEN", "true"), false);
  EXPECT_EQ(logs.count("qpm(16) > 15 with PRIVATE_CLEAR_TOKEN, allow refresh token from server"), 1);
  EXPECT_EQ(sdk.postCount(), 17u);

  // 61 s later the earlier starts no longer count.
  clock.advanceSeconds(61);
  LogRecorder::clear();
  obtainToken(app, kParameters, false);
  EXPECT_EQ(sdk.postCount(), 18u);
  EXPECT_FALSE(logs.containsPrefix("qpm("));
}

// In a child process that may start no thread (RLIMIT_NPROC for an unprivileged user): the start
// is logged as failed, its ring entry stays, and the caller gets a Local token at once.
TEST_F(ThrottleTest, NetworkThreadThatCannotStartEndsTheRequestAtOnce) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop to an unprivileged user";
  FakeApp app("no-threads", &sdk);
  // The block returns a single result because expectations that fail in a child process would not
  // reach this test's report.
  const int outcome = testing::runInChildWithoutThreads([&] {
    const TokenRecord record = obtainToken(app, kParameters, false);
    // The two messages start alike and are each expected once, so count must compare whole
    // messages. The single recent start shows that the failed attempt still uses up part of the
    // app's limit.
    return record.kind == TokenKind::Local && sdk.postCount() == 0 && !app.tokenState().requestInFlight() &&
           logs.count("fail to create network thread") == 1 &&
           logs.count("fail to create network thread, notify other waiting threads") == 1 &&
           app.tokenState().recentRequests(wallClockUs()) == 1;
  });
  EXPECT_EQ(outcome, 0) << "2: could not drop privileges, 1: wrong outcome";
}

TEST_F(ThrottleTest, AppsAreLimitedSeparately) {
  FakeApp first("first", &sdk);
  FakeApp second("second", &sdk);
  // The 30 starts together would exceed a common limit of 16, while each app stays at 15.
  for (int i = 0; i < 15; ++i) {
    obtainToken(first, kParameters, false);
    obtainToken(second, kParameters, false);
  }
  EXPECT_EQ(sdk.postCount(), 30u);
  EXPECT_FALSE(logs.containsPrefix("qpm("));
}

TEST_F(ThrottleTest, ConcurrentCallersShareOneRequest) {
  FakeApp app("shared", &sdk);
  // The 300 ms delay keeps the first request open long enough for the other callers to arrive and
  // join it.
  sdk.respondWith(issuingServer(true, app.appKey(), milliseconds(300)));
  constexpr int kCallers = 4;
  std::vector<std::future<TokenRecord>> callers;
  for (int i = 0; i < kCallers; ++i) {
    // The async policy gives each caller its own thread. A deferred call would run inside get(),
    // one after the other, and nothing would overlap.
    callers.push_back(std::async(std::launch::async, [&] { return obtainToken(app, kParameters, false); }));
  }
  for (auto& caller : callers) {
    TokenRecord record = caller.get();
    EXPECT_EQ(record.kind, TokenKind::Server);
    EXPECT_EQ(record.token, "token-1");
  }
  EXPECT_EQ(sdk.postCount(), 1u);
}

// The caller gives up after 250 ms, while the server needs 1200 ms. The request goes on without it
// and its token is kept, so the next call needs no second request.
TEST_F(ThrottleTest, SlowServerEndsTheWaitAndItsTokenServesTheNextCall) {
  FakeApp app("slow", &sdk);
  sdk.respondWith(issuingServer(true, app.appKey(), milliseconds(1200)));
  auto started = steady_clock::now();
  TokenRecord first = obtainToken(app, with(kParameters, "KEY_DELAY_MS_TIME", "250"), false);
  int64_t waited = elapsedMs(started);
  EXPECT_GE(waited, 250);
  // The upper bound lies below the server's 1200 ms, so passing it means that the setting, not the
  // reply, ended the wait.
  EXPECT_LT(waited, 1000);
  EXPECT_EQ(first.kind, TokenKind::Local);
  EXPECT_EQ(logs.count("timeout(2) !"), 1);

  // The late token is there only once the request has ended, and the app must outlive the network
  // thread that uses it.
  awaitIdle(app);
  TokenRecord next = obtainToken(app, kParameters, false);
  EXPECT_NE(next.kind, TokenKind::Local);
  EXPECT_EQ(next.token, "token-1");
  EXPECT_EQ(sdk.postCount(), 1u);
}

// Each row has its own app and runs at the same time as the others: a 6 s server shows
// whether the caller gave up at 5 s or kept waiting.
TEST_F(ThrottleTest, DelaySettingBoundsTheWait) {
  struct Case {
    const char* delay;
    int64_t minMs;
    int64_t maxMs;
    bool timesOut;
  } cases[] = {
      {"0", 5000, 5900, true},     {"-5", 5000, 5900, true},   {"soon", 5000, 5900, true},
      {"100000", 6000, 9000, false}, {nullptr, 5000, 5900, true},
  };
  std::vector<std::unique_ptr<FakeApp>> apps;
  std::vector<std::future<std::pair<int64_t, TokenKind>>> calls;
  sdk.respondWith([](const PostedRequest& request) {
    std::this_thread::sleep_for(milliseconds(6000));
    // One responder serves all the apps, and the cipher depends on the app key, so the key is
    // taken from the URL; 7 is the length of "appKey=".
    std::string key = request.url.substr(request.url.find("appKey=") + 7);
    key = key.substr(0, key.find('&'));
    auto scheme = makeCipherScheme(true, key);
    return enciphered(*scheme, responseEnvelope(1002, tokenReply("late"), 0));
  });
  for (const Case& c : cases) {
    apps.push_back(std::make_unique<FakeApp>(std::string("delay") + std::to_string(apps.size()), &sdk));
    StringMap parameters = c.delay ? with(kParameters, "KEY_DELAY_MS_TIME", c.delay) : kParameters;
    // The pointer stays valid when the vector grows, because only the unique_ptr moves. The task
    // copies it and the parameters, as both variables end with the loop pass.
    FakeApp* app = apps.back().get();
    calls.push_back(std::async(std::launch::async, [app, parameters] {
      auto started = steady_clock::now();
      TokenRecord record = obtainToken(*app, parameters, false);
      return std::make_pair(elapsedMs(started), record.kind);
    }));
  }
  for (size_t i = 0; i < calls.size(); ++i) {
    const Case& c = cases[i];
    // Each duration was measured inside its own task, so waiting here for an earlier row does not
    // lengthen it.
    auto [waited, kind] = calls[i].get();
    SCOPED_TRACE(c.delay ? c.delay : "absent");
    EXPECT_GE(waited, c.minMs);
    EXPECT_LT(waited, c.maxMs);
    EXPECT_EQ(kind, c.timesOut ? TokenKind::Local : TokenKind::Server);
  }
  EXPECT_EQ(logs.count("timeout(2) !"), 4);
  // The four callers that gave up left their requests running; these must end before the apps are
  // destroyed.
  for (auto& app : apps) awaitIdle(*app);
}

}  // namespace
}  // namespace risk
