#include "core/token_state.h"

#include <utility>

namespace risk {

TokenRecord TokenState::current() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_;
}

TokenView TokenState::view(const EventState& state, const uint64_t* storeGeneration) const {
  TokenView view;
  std::lock_guard<std::mutex> lock(mutex_);
  view.current = current_;
  view.payloadMissing = payload_.empty();
  if (storeGeneration != nullptr && storedKept_ && storedGeneration_ == *storeGeneration) {
    view.storedKept = true;
    view.stored = stored_;
  }
  if (state.generation != lastEventState_.generation) {
    view.eventStateChanged = true;
    view.previousEventState = lastEventState_;
  }
  return view;
}

void TokenState::keepStoredRecord(uint64_t storeGeneration, const TokenRecord& stored) {
  std::lock_guard<std::mutex> lock(mutex_);
  storedKept_ = true;
  storedGeneration_ = storeGeneration;
  stored_ = stored;
}

ByteString TokenState::payload() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return payload_;
}

bool TokenState::hasPayload() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !payload_.empty();
}

void TokenState::setPayload(const ByteString& payload) {
  std::lock_guard<std::mutex> lock(mutex_);
  payload_ = payload;
}

bool TokenState::eventStateDiffers(const EventState& state, EventState& previous) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state.generation == lastEventState_.generation) return false;
  previous = lastEventState_;
  return true;
}

void TokenState::noteEventState(const EventState& state) {
  std::lock_guard<std::mutex> lock(mutex_);
  lastEventState_ = state;
}

void TokenState::adoptEventGeneration(const EventState& previous, const EventState& state) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (lastEventState_.generation != previous.generation || !lastEventState_.sameContent(state)) return;
  lastEventState_.generation = state.generation;
}

bool TokenState::claimRequest() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !std::exchange(requestInFlight_, true);
}

bool TokenState::requestInFlight() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requestInFlight_;
}

TokenRecord TokenState::awaitRequest(std::chrono::steady_clock::time_point deadline, bool& ended) {
  std::unique_lock<std::mutex> lock(mutex_);
  ended = requestEnded_.wait_until(lock, deadline, [this] { return !requestInFlight_; });
  return current_;
}

void TokenState::publish(TokenRecord outcome) {
  std::lock_guard<std::mutex> lock(mutex_);
  current_ = std::move(outcome);
  endRequestLocked();
}

TokenRecord TokenState::abandonClaim() {
  std::lock_guard<std::mutex> lock(mutex_);
  endRequestLocked();
  return current_;
}

void TokenState::endRequestLocked() {
  requestInFlight_ = false;
  requestEnded_.notify_all();
}

}  // namespace risk
