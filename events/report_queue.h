#pragma once
// The one way to report a risk event, from any thread, before or after the SDK exists.
// Events travel through a process-wide queue to its dispatch thread, which hands them to the
// event consumer (the SDK's event list). Nodes are pushed and taken at the head, so a backlog
// arrives newest first, and a queued code keeps only its low 8 bits.
//
// The queue is bounded, since reporters (the host, the environment checks on any thread) can
// outrun the dispatch thread, which attaches to the VM for every delivery. A repeat of an
// event still queued is merged into it by the list's own rule: same type and code, and the
// same text unless it is a host event (type 1000), whose latest text is kept. A new event that
// finds the queue full pushes out the oldest queued one, as the list's ring does. A full queue
// never makes a reporter wait for the list. The dispatch thread takes the whole backlog at
// once, so at most twice the capacity is held: queued and in delivery.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace risk {

class EventList;

// The list keeps 100 distinct events and repeats merge, here and there: a backlog of 100
// distinct events is already all that the list can keep, and an older one past them would
// only push one of them out of the list again.
constexpr size_t kReportQueueCapacity = 100;

void reportEvent(uint32_t type, uint32_t code, const char* text);
// Formats the text into a 1024-byte buffer (longer output is cut) and reports it.
void reportEventf(uint32_t type, uint32_t code, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Points the queue's consumer at the event list (the SDK's initialisation).
void setEventConsumer(EventList* events);
// Takes the consumer away when it is `events` (a list about to be freed).
void clearEventConsumer(EventList* events);
// Creates the process-wide queue and starts its dispatch thread; later calls do nothing.
void startReportQueue();

// A queue with its consumer. The process-wide one lives until the process ends; tests make
// their own.
class ReportQueue {
 public:
  ReportQueue() = default;
  // Hands what is still queued to the consumer, then stops the dispatch thread.
  ~ReportQueue();
  ReportQueue(const ReportQueue&) = delete;
  ReportQueue& operator=(const ReportQueue&) = delete;

  void setConsumer(EventList* events);
  void clearConsumer(EventList* events);
  // Starts the dispatch thread; false when it could not be started (the queue stays absent).
  bool start();
  // Queues the event; without a queue, or when no node can be allocated, the consumer takes
  // it on this thread; without either it is dropped.
  void report(uint32_t type, uint32_t code, const char* text);

  struct Counts {
    size_t length = 0;      // events queued now, not yet taken for delivery
    size_t peakLength = 0;  // the most ever queued at once
    uint64_t merged = 0;    // repeats merged into a queued event
    uint64_t dropped = 0;   // queued events pushed out by newer ones
  };
  Counts counts();

 private:
  struct Node;

  bool enqueue(uint32_t type, uint32_t code, const char* text);
  // The queued event that the list would merge with the one given, with the node before it in
  // `beforeFound`; else null, with `oldest` and `beforeOldest` set (null when the queue holds
  // fewer). Caller holds mutex_.
  Node* findQueuedLocked(const Node& wanted, Node*& beforeFound, Node*& oldest, Node*& beforeOldest);
  // True at most once a second.
  bool dropLogDueLocked();
  void dispatchLoop();
  void consume(uint32_t type, uint32_t code, const char* text);

  std::atomic<EventList*> consumer_{nullptr};
  std::atomic<bool> running_{false};
  std::mutex startMutex_;
  std::mutex mutex_;
  std::condition_variable nodesReady_;
  Node* head_ = nullptr;
  Counts counts_;
  int64_t lastDropLogMs_ = INT64_MIN;
  bool stopping_ = false;
  std::thread dispatcher_;
};

}  // namespace risk
