// The host's event callback runs without the list lock: it may read the list and report
// events itself, readers on other threads go on meanwhile, and the order of delivery and the
// once-only rule still hold.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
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

constexpr auto kBound = std::chrono::seconds(10);

// Runs `work` on a thread of its own; false when it has not ended within the bound (the thread
// is then left behind, and so must be everything it uses).
bool endsInTime(std::function<void()> work) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ended = done->get_future();
  std::thread([work = std::move(work), done] {
    work();
    done->set_value();
  }).detach();
  return ended.wait_for(kBound) == std::future_status::ready;
}

// Records every broadcast; the first one of `gatedType` waits for the gate, and `inside` runs
// within each broadcast on the delivering thread.
class GatedListener final : public EventListener {
 public:
  int broadcastEvent(uint32_t type, uint32_t code, const char* detail) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      broadcasts_.push_back({type, code, detail != nullptr ? detail : "(null)"});
      entered_.notify_all();
    }
    if (type == gatedType) {
      std::unique_lock<std::mutex> lock(mutex_);
      gateMoved_.wait(lock, [this] { return open_; });
    }
    if (inside) inside(type, code);
    return 1;
  }
  bool awaitBroadcasts(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return entered_.wait_for(lock, kBound, [&] { return broadcasts_.size() >= count; });
  }
  void openGate() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    gateMoved_.notify_all();
  }
  std::vector<Broadcast> broadcasts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return broadcasts_;
  }

  uint32_t gatedType = 0;
  std::function<void(uint32_t type, uint32_t code)> inside;

 private:
  std::mutex mutex_;
  std::condition_variable entered_;
  std::condition_variable gateMoved_;
  std::vector<Broadcast> broadcasts_;
  bool open_ = false;
};

// Inside the callback the host reads the list (as a collect or a snapshot does) and reports an
// event on the same thread (as "e513ceb" does without a queue): the read sees the event being
// delivered, and the event reported inside goes out after it.
TEST(DeliveryOutsideLockTest, TheCallbackReadsTheListAndReportsOnTheDeliveringThread) {
  FakeHost host;
  // Left behind, not freed, should the delivery hang.
  auto* listener = new GatedListener;
  auto* list = new AndroidEventList(listener);
  std::string history;
  std::string state;
  listener->inside = [&](uint32_t type, uint32_t) {
    if (type != 2) return;
    history = list->historyJson();
    state = list->stateText();
    list->addEvent(1000, 3, "reported inside");
  };
  list->enableDelivery();
  ASSERT_TRUE(endsInTime([list] { list->addEvent(2, 21, "outer"); })) << "the delivery hangs";
  ASSERT_TRUE(listener->awaitBroadcasts(2));

  EXPECT_NE(history.find(R"("msg": "outer")"), std::string::npos) << history;
  EXPECT_EQ(state, "1");
  EXPECT_EQ(listener->broadcasts(), (std::vector<Broadcast>{{2, 21, "outer"}, {1000, 3, "reported inside"}}));
  EXPECT_EQ(list->stateText(), "2reported inside");
  delete list;
  delete listener;
}

// While the host sits in its callback, readers on other threads get their answers and a later
// event waits its turn: it goes out after the one in delivery.
TEST(DeliveryOutsideLockTest, ReadersGoOnWhileTheHostHoldsADelivery) {
  FakeHost host;
  auto* listener = new GatedListener;
  listener->gatedType = 2;
  auto* list = new AndroidEventList(listener);
  list->enableDelivery();
  std::thread dispatcher([list] { list->addEvent(2, 1, "held by the host"); });
  ASSERT_TRUE(listener->awaitBroadcasts(1));

  std::string state;
  std::string history;
  StringMap codes;
  const bool answered = endsInTime([&, list] {
    state = list->stateText();
    history = list->historyJson();
    list->copyRiskCodes(codes);
  });
  std::thread later([list] { list->addEvent(8, 3, "su"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(listener->broadcasts().size(), 1u) << "the later event overtook the one in delivery";
  listener->openGate();
  dispatcher.join();
  later.join();

  ASSERT_TRUE(answered) << "a reader waited for the host's callback";
  EXPECT_EQ(state, "1");
  EXPECT_NE(history.find("held by the host"), std::string::npos) << history;
  EXPECT_EQ(listener->broadcasts(), (std::vector<Broadcast>{{2, 1, "held by the host"}, {8, 3, "su"}}));
  delete list;
  delete listener;
}

// A held event that recurs while the flush has it in delivery is still sent once; the flush
// keeps the held order, and the events added meanwhile follow it.
TEST(DeliveryOutsideLockTest, ARepeatDuringTheFlushIsNotSentTwice) {
  FakeHost host;
  GatedListener listener;
  listener.gatedType = 2;
  {
    AndroidEventList list(&listener);
    list.addEvent(2, 5, "first held");
    list.addEvent(8, 3, "su");
    list.enableDelivery();
    ASSERT_TRUE(listener.awaitBroadcasts(1));
    std::thread repeats([&list] {
      list.addEvent(8, 3, "su");
      list.addEvent(8, 3, "su");
      list.addEvent(7, 2, "");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    listener.openGate();
    repeats.join();
  }
  EXPECT_EQ(listener.broadcasts(), (std::vector<Broadcast>{{2, 5, "first held"}, {8, 3, "su"}, {7, 2, ""}}));
  EXPECT_EQ(host.attaches(), 3);
}

}  // namespace
}  // namespace risk
