/*
 * The tests run the real scheduler thread and measure when reports arrive, using a subclass that
 * stores reports instead of sending them. Lower time bounds show that a report did not come early,
 * and upper bounds allow one poll plus slack. The wait helper returns whatever has arrived by its
 * limit, so a test can also check that nothing more came.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/risk_app.h"

namespace risk {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Records each report with its time.
class ReportingApp : public RiskApp {
 public:
  ReportingApp() : RiskApp("k", nullptr) {}
  // Not left to the base: the report thread may still call the override, which uses mutex_ and
  // reports_, and those are gone by the time the base destructor runs.
  ~ReportingApp() override { stopReports(); }

  void reportSituation(std::unique_ptr<StringMap> parameters) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Null parameters are recorded as {"missing": ""}, so a comparison fails instead of the report
    // thread crashing.
    reports_.push_back({Clock::now(), parameters ? *parameters : StringMap{{"missing", ""}}});
    arrived_.notify_all();
  }

  struct Report {
    Clock::time_point at;
    StringMap parameters;
  };

  // The reports so far, once there are `count` of them or `until` has come.
  std::vector<Report> waitForReports(size_t count, Clock::time_point until) {
    std::unique_lock<std::mutex> lock(mutex_);
    arrived_.wait_until(lock, until, [&] { return reports_.size() >= count; });
    return reports_;
  }
  std::vector<Report> waitForReports(size_t count, milliseconds limit) {
    return waitForReports(count, Clock::now() + limit);
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Report> reports_;
};

// Generous upper slack for loaded or sanitized runs; the poll step itself is 100 ms.
constexpr milliseconds kPoll(100);
constexpr milliseconds kSlack(400);

long long msBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration_cast<milliseconds>(to - from).count();
}

// The deadlines lie about 5000, 1000 and 3000 ms ahead: the earliest sets the time, while the last
// call sets the parameters.
TEST(ReportScheduler, CallsWhileAReportIsPendingCoalesce) {
  ReportingApp app;
  app.scheduleReport(5000, {{"call", "1"}});
  const Clock::time_point second = Clock::now();
  app.scheduleReport(1000, {{"call", "2"}});
  const Clock::time_point third = Clock::now();
  app.scheduleReport(3000, {{"call", "3"}});

  auto reports = app.waitForReports(1, milliseconds(3000));
  ASSERT_EQ(reports.size(), 1u);
  // The 2 ms allowance covers rounding to whole milliseconds, here and in the scheduler, which
  // reads the wall clock.
  EXPECT_GE(msBetween(second, reports[0].at), 1000 - 2);
  EXPECT_LE(msBetween(second, reports[0].at), (milliseconds(1000) + kPoll + kSlack).count());
  EXPECT_EQ(reports[0].parameters, (StringMap{{"call", "3"}}));

  // The later deadlines were folded into the first report.
  reports = app.waitForReports(2, third + milliseconds(3000) + kPoll + kSlack);
  // The wait could run until 3500 ms after the third call, past the last deadline of that burst,
  // so a second report had time to show up.
  EXPECT_EQ(reports.size(), 1u);
}

TEST(ReportScheduler, NegativeDelaysAreDueAtTheNextPoll) {
  // INT64_MIN has no positive counterpart, so it exercises the case that a plain negation of the
  // delay would overflow on.
  for (int64_t delay : {int64_t{-1}, int64_t{-60000}, int64_t{INT64_MIN}, int64_t{0}}) {
    SCOPED_TRACE(delay);
    ReportingApp app;
    const Clock::time_point asked = Clock::now();
    app.scheduleReport(delay, {{"delay", std::to_string(delay)}});
    auto reports = app.waitForReports(1, milliseconds(2000));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_LE(msBetween(asked, reports[0].at), (kPoll + kSlack).count());
    EXPECT_EQ(reports[0].parameters.at("delay"), std::to_string(delay));
  }
}

TEST(ReportScheduler, AnEarlierDeadlineWinsAndALaterOneWaitsForTheNextReport) {
  ReportingApp app;
  const Clock::time_point first = Clock::now();
  app.scheduleReport(INT64_MAX, {{"call", "far"}});  // must not overflow into "due now"
  app.scheduleReport(200, {{"call", "near"}});
  auto reports = app.waitForReports(1, milliseconds(2000));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_GE(msBetween(first, reports[0].at), 200 - 2);
  EXPECT_EQ(reports[0].parameters.at("call"), "near");

  // After a report the schedule starts afresh, with a new thread.
  app.scheduleReport(-5, {{"call", "again"}});
  // Asks for two because the stored list still holds the first report.
  reports = app.waitForReports(2, milliseconds(2000));
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].parameters.at("call"), "again");
}

TEST(ReportScheduler, StoppingDropsThePendingReportPromptly) {
  std::vector<ReportingApp::Report> reports;
  Clock::time_point stopped;
  {
    ReportingApp app;
    // A minute away, so a stop that waited for the deadline would go far past the 500 ms bound
    // below.
    app.scheduleReport(60000, {{"call", "never"}});
    const Clock::time_point before = Clock::now();
    app.stopReports();
    stopped = Clock::now();
    EXPECT_LE(msBetween(before, stopped), (kPoll + kSlack).count()) << "stopping must not wait out a poll";
    app.scheduleReport(-1, {{"call", "after stop"}});
    // Three polls are enough for a thread started after the stop to give itself away by reporting.
    reports = app.waitForReports(1, kPoll * 3);
  }
  EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace risk
