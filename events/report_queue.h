#pragma once
// The one way to report a risk event, from any thread, before or after the SDK exists.
// Events travel through a process-wide queue to its dispatch thread, which hands them to the
// event consumer (the SDK's event list). Nodes are pushed and taken at the head, so a backlog
// arrives newest first, and a queued code keeps only its low 8 bits.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace risk {

class EventList;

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
  // Queues the event; without a queue the consumer takes it on this thread; without
  // either it is dropped.
  void report(uint32_t type, uint32_t code, const char* text);

 private:
  struct Node;

  bool enqueue(uint32_t type, uint32_t code, const char* text);
  void dispatchLoop();
  void consume(uint32_t type, uint32_t code, const char* text);

  std::atomic<EventList*> consumer_{nullptr};
  std::atomic<bool> running_{false};
  std::mutex startMutex_;
  std::mutex mutex_;
  std::condition_variable nodesReady_;
  Node* head_ = nullptr;
  bool stopping_ = false;
  std::thread dispatcher_;
};

}  // namespace risk
