#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "events/android_event_list.h"
#include "events/event_list.h"
#include "events/tests/test_support.h"
#include "testing/fake_host.h"

namespace risk {
namespace {

using test::Broadcast;
using testing::FakeHost;
using test::RecordingListener;

// Held events go out once, oldest first, when delivery is switched on; afterwards each
// occurrence is offered as it is added: a delivered event is not sent again, a host event is.
TEST(EventDeliveryTest, FlushesOnceThenDeliversAsEventsArrive) {
  FakeHost host;
  RecordingListener listener;
  {
    AndroidEventList list(&listener);
    list.addEvent(8, 3, "su");
    list.addEvent(1000, 3, "hello");
    list.addEvent(5, 50, "marker");
    list.addEvent(8, 3, "su");  // a repeat before the flush is still one event
    EXPECT_TRUE(listener.broadcasts().empty());

    list.enableDelivery();
    list.enableDelivery();
    ASSERT_TRUE(listener.waitForBroadcasts(3));
    list.addEvent(8, 3, "su");
    list.addEvent(1000, 3, "again");
    list.addEvent(7, 2, "");
    list.enableDelivery();
  }
  const std::vector<Broadcast> expected = {
      {8, 3, "su"}, {1000, 3, "hello"}, {5, 50, "marker"}, {1000, 3, "again"}, {7, 2, ""}};
  EXPECT_EQ(listener.broadcasts(), expected);
  EXPECT_EQ(host.attaches(), 5);
  EXPECT_EQ(host.attaches(), host.detaches());
}

// Counts what is offered for delivery, so that a test can tell when the flush is over.
class OfferCountingList : public AndroidEventList {
 public:
  using AndroidEventList::AndroidEventList;
  ~OfferCountingList() override { waitForFlush(); }
  int offers() const { return offers_.load(); }
  bool waitForOffers(int count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (offers() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

 protected:
  bool deliver(RiskEvent& record) override {
    ++offers_;
    return AndroidEventList::deliver(record);
  }

 private:
  std::atomic<int> offers_{0};
};

// Without a JNI environment nothing is sent and the events stay pending: a non-host event
// goes out when it recurs with an environment at hand, and then only once.
TEST(EventDeliveryTest, UndeliveredEventsWaitForTheirNextOccurrence) {
  RecordingListener listener;
  {
    OfferCountingList list(&listener);
    list.addEvent(1, 16, "");
    list.addEvent(3, 4, "");
    list.enableDelivery();
    ASSERT_TRUE(list.waitForOffers(2));
    list.addEvent(3, 4, "");
    FakeHost host;
    list.addEvent(3, 4, "");
    list.addEvent(3, 4, "");
  }
  EXPECT_EQ(listener.broadcasts(), (std::vector<Broadcast>{{3, 4, ""}}));
}

// The plain list hands every event to the owner without a JNI environment.
TEST(EventDeliveryTest, PlainListBroadcastsEveryReport) {
  RecordingListener listener;
  {
    EventList list(&listener);
    list.addEvent(1, 1, nullptr);
    list.enableDelivery();
    ASSERT_TRUE(listener.waitForBroadcasts(1));
    list.addEvent(1, 1, "x");
  }
  EXPECT_EQ(listener.broadcasts(), (std::vector<Broadcast>{{1, 1, ""}, {1, 1, "x"}}));
}

}  // namespace
}  // namespace risk
