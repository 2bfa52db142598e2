#include "events/report_queue.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include "common/thread_names.h"
#include "events/event_list.h"
#include "events/risk_event.h"
#include "platform/log.h"

namespace risk {

// The text is stored right after the node, in the same allocation.
struct ReportQueue::Node {
  Node* next;
  uint32_t type;
  uint8_t code;

  char* text() { return reinterpret_cast<char*>(this + 1); }
  const char* text() const { return reinterpret_cast<const char*>(this + 1); }
  // The list's rule: host events by type and code alone, the others with their text.
  bool sameEventAs(const Node& other) const {
    return type == other.type && code == other.code &&
           (type == EVENT_HOST || std::strcmp(text(), other.text()) == 0);
  }
};

namespace {

constexpr size_t kFormatBufferSize = 1024;
constexpr int64_t kDropLogIntervalMs = 1000;

int64_t steadyMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

ReportQueue& processQueue() {
  // Never destroyed: its dispatch thread runs until the process ends.
  static ReportQueue* const queue = new ReportQueue;
  return *queue;
}

void reportToProcessQueue(uint32_t type, uint32_t code, const char* text) {
  processQueue().report(type, code, text);
}

using EventSink = void (*)(uint32_t type, uint32_t code, const char* text);
const EventSink eventSink = &reportToProcessQueue;

}  // namespace

ReportQueue::~ReportQueue() {
  // Without a dispatch thread nothing was ever queued, and there is nothing to join.
  if (!running_.load()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under mutex_, so the dispatch thread cannot miss it between testing its wait condition
    // and falling asleep.
    stopping_ = true;
  }
  nodesReady_.notify_all();
  dispatcher_.join();
}

void ReportQueue::setConsumer(EventList* events) { consumer_.store(events); }

// Compare-and-exchange leaves the consumer alone when another list has already taken the place of
// this one.
void ReportQueue::clearConsumer(EventList* events) { consumer_.compare_exchange_strong(events, nullptr); }

bool ReportQueue::start() {
  std::lock_guard<std::mutex> lock(startMutex_);
  if (running_.load()) return true;
  try {
    dispatcher_ = std::thread([this] {
      nameCurrentThread(kEventDispatchThreadName);
      dispatchLoop();
    });
  } catch (const std::system_error&) {
    return false;
  }
  running_.store(true);
  return true;
}

void ReportQueue::report(uint32_t type, uint32_t code, const char* text) {
  // enqueue() fails only when allocation does. A merge or a push-out also returns true, so the
  // event is not handed over a second time here.
  if (running_.load() && enqueue(type, code, text)) return;
  consume(type, code, text);
}

bool ReportQueue::enqueue(uint32_t type, uint32_t code, const char* text) {
  if (text == nullptr) text = "";
  const size_t length = std::strlen(text);
  auto* node = static_cast<Node*>(std::malloc(sizeof(Node) + length + 1));
  if (node == nullptr) return false;
  node->type = type;
  node->code = static_cast<uint8_t>(code);
  std::memcpy(node->text(), text, length + 1);
  bool wasEmpty = false;
  Node* dropped = nullptr;
  bool logDrops = false;
  uint64_t droppedSoFar = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Node* oldest = nullptr;
    Node* beforeOldest = nullptr;
    Node* beforeQueued = nullptr;
    if (Node* queued = findQueuedLocked(*node, beforeQueued, oldest, beforeOldest)) {
      ++counts_.merged;
      // The queued one stands for it; a host event takes the newer text, as the list would.
      if (std::strcmp(queued->text(), node->text()) == 0) {
        dropped = node;
      } else {
        node->next = queued->next;
        (beforeQueued != nullptr ? beforeQueued->next : head_) = node;
        dropped = queued;
      }
    } else {
      if (counts_.length == kReportQueueCapacity) {
        dropped = oldest;
        (beforeOldest != nullptr ? beforeOldest->next : head_) = nullptr;
        --counts_.length;
        droppedSoFar = ++counts_.dropped;
        logDrops = dropLogDueLocked();
      }
      wasEmpty = head_ == nullptr;
      node->next = head_;
      head_ = node;
      ++counts_.length;
      if (counts_.length > counts_.peakLength) counts_.peakLength = counts_.length;
    }
  }
  std::free(dropped);
  if (wasEmpty) nodesReady_.notify_all();
  if (logDrops) {
    LOGW("report queue full, %llu events dropped", static_cast<unsigned long long>(droppedSoFar));
  }
  return true;
}

ReportQueue::Node* ReportQueue::findQueuedLocked(const Node& wanted, Node*& beforeFound, Node*& oldest,
                                                 Node*& beforeOldest) {
  for (Node* node = head_; node != nullptr; node = node->next) {
    if (node->sameEventAs(wanted)) {
      beforeFound = oldest;
      return node;
    }
    beforeOldest = oldest;
    oldest = node;
  }
  return nullptr;
}

bool ReportQueue::dropLogDueLocked() {
  const int64_t now = steadyMillis();
  // The INT64_MIN test must come first, since subtracting that value from the current time would
  // overflow.
  if (lastDropLogMs_ != INT64_MIN && now - lastDropLogMs_ < kDropLogIntervalMs) return false;
  lastDropLogMs_ = now;
  return true;
}

ReportQueue::Counts ReportQueue::counts() {
  std::lock_guard<std::mutex> lock(mutex_);
  return counts_;
}

void ReportQueue::dispatchLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    nodesReady_.wait(lock, [this] { return head_ != nullptr || stopping_; });
    // The whole backlog at once, newest first: one lock per backlog rather than per event, so
    // that reporters flooding the queue do not starve this thread of its lock.
    Node* node = head_;
    if (node == nullptr) return;  // stopping with nothing left
    head_ = nullptr;
    // Events in delivery no longer count, so reporters can queue another full capacity meanwhile.
    counts_.length = 0;
    lock.unlock();
    while (node != nullptr) {
      Node* next = node->next;
      consume(node->type, node->code, node->text());
      std::free(node);
      node = next;
    }
    lock.lock();
  }
}

void ReportQueue::consume(uint32_t type, uint32_t code, const char* text) {
  EventList* events = consumer_.load();
  if (events == nullptr) return;
  try {
    events->addEvent(type, code, text);
  } catch (...) {
    // Out of memory in the list: this event is lost, the reporting or dispatch thread lives on.
  }
}

void reportEvent(uint32_t type, uint32_t code, const char* text) { eventSink(type, code, text); }

void reportEventf(uint32_t type, uint32_t code, const char* format, ...) {
  OwnedText buffer(static_cast<char*>(std::malloc(kFormatBufferSize)));
  if (!buffer) return;
  buffer.get()[0] = '\0';
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer.get(), kFormatBufferSize, format, args);
  va_end(args);
  eventSink(type, code, buffer.get());
}

void setEventConsumer(EventList* events) { processQueue().setConsumer(events); }

void clearEventConsumer(EventList* events) { processQueue().clearConsumer(events); }

// A failed start is ignored: reports are then consumed on the reporting threads, and a later call
// tries again.
void startReportQueue() { processQueue().start(); }

}  // namespace risk
