#pragma once
// One app's token state and its rules: the latest outcome, the cached request payload, the
// event state seen at the last request, the request in flight with its waiters, and the gate
// that admits requests. Every member is guarded inside; callers get copies.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "common/types.h"
#include "core/request_throttle.h"
#include "core/token_record.h"

namespace risk {

// What the token flow compares between requests: the event list's state text and its count of
// additions, which changes with every new event also once the text no longer does. Both are
// read after the list's state generation: an equal generation is an equal state, so the text
// is read only once the generation differs, or for a request (which notes it).
struct EventState {
  uint64_t generation = 0;
  uint64_t additions = 0;
  std::string text;
  // False until `text` is read; a state without a list has nothing to read.
  bool textRead = true;
  bool sameContent(const EventState& other) const { return additions == other.additions && text == other.text; }
};

// What one token call reads of the state, in one turn of its lock.
struct TokenView {
  TokenRecord current;
  bool payloadMissing = false;
  // The stored pair's record, when the one kept was read at the store generation asked for.
  bool storedKept = false;
  TokenRecord stored;
  // The event state's generation against the one noted at the last request, and that state
  // when they differ.
  bool eventStateChanged = false;
  EventState previousEventState;
};

class TokenState {
 public:
  TokenRecord current() const;
  // `storeGeneration` null: the store keeps no generation, and no kept record is used.
  TokenView view(const EventState& state, const uint64_t* storeGeneration) const;
  // Keeps the stored pair's record read at `storeGeneration`, for the calls that find the
  // store unchanged.
  void keepStoredRecord(uint64_t storeGeneration, const TokenRecord& stored);

  ByteString payload() const;
  bool hasPayload() const;
  void setPayload(const ByteString& payload);

  // True when the generation of `state` differs from the one noted at the last request;
  // `previous` gets that state.
  bool eventStateDiffers(const EventState& state, EventState& previous) const;
  // `state` has its text read.
  void noteEventState(const EventState& state);
  // `state`, of another generation, was found equal to `previous`: while `previous` is still the
  // noted one, the noted generation becomes that of `state`, so that the next calls compare
  // no text.
  void adoptEventGeneration(const EventState& previous, const EventState& state);

  // Claims the one request of the app; false when a request is in flight already.
  bool claimRequest();
  bool requestInFlight() const;
  // Waits until the request in flight ends or `deadline` passes (`ended` tells which) and
  // returns the current record.
  TokenRecord awaitRequest(std::chrono::steady_clock::time_point deadline, bool& ended);
  // Ends the request with its outcome and wakes the waiters. Once a caller holds the state
  // after this, the network thread no longer touches it.
  void publish(TokenRecord outcome);
  // Ends a claim that started no request; returns the current record.
  TokenRecord abandonClaim();

  RequestGate& gate() { return gate_; }
  // Requests started less than the window before `nowUs`.
  int recentRequests(int64_t nowUs) const { return gate_.recentRequests(nowUs); }

 private:
  // The flag is cleared and the waiters woken under the mutex, so that a waiter cannot miss
  // the signal between its check and its wait.
  void endRequestLocked();

  mutable std::mutex mutex_;
  std::condition_variable requestEnded_;
  TokenRecord current_;
  ByteString payload_;
  EventState lastEventState_;
  bool storedKept_ = false;
  uint64_t storedGeneration_ = 0;
  TokenRecord stored_;
  bool requestInFlight_ = false;

  RequestGate gate_;
};

}  // namespace risk
